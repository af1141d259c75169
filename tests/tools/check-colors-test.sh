#!/usr/bin/env bash
# tools/check-colors on small trees: a hex colour in a screen fails (a text and three hex bytes alike, each
# named with its place), and so does a colour made of numbers (components, of 255, declared, a grey level); the same in
# the theme, in a comment, or a word of the letters a-f alone passes, and so do named colours at an alpha, a
# colour of variables and three numbers that are not a colour.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

source_file() {  # source_file <tree> <path under app/> <text>
    mkdir -p "$1/app/$(dirname "$2")"
    printf '%s\n' "$3" > "$1/app/$2"
}
expect() {  # expect <pass|fail> <tree> [text the output must hold]
    local want=$1 tree=$2 text=${3:-} output status=0
    output=$(python3 "$script" "$tree" 2>&1) || status=$?
    if [ "$want" = pass ] && [ "$status" -ne 0 ]; then echo "expected $tree to pass: $output"; exit 1; fi
    if [ "$want" = fail ] && [ "$status" -eq 0 ]; then echo "expected $tree to fail: $output"; exit 1; fi
    if [ -n "$text" ] && ! grep -qF -- "$text" <<<"$output"; then echo "expected \"$text\" in: $output"; exit 1; fi
}

source_file "$work/clean" ui/Theme.cpp 'case ColorRole::brand: return "36314c";'
source_file "$work/clean" feed/Feed.cpp '// the base colour "36314c"
auto c = Theme::brand(); /* not "F65334" */ auto unit = "decade";
auto dim = gfx::Color::black().withAlpha(0.2), disc = gfx::Color(red_, green_, blue_, 1), g = fromWhite(level);
insets = {0, 4, 0, 0}; values = {1.0, 1.1, 1.0}; gfx::Color paper{white, white, white, 0.15};'
source_file "$work/clean" ui/Theme.cpp 'case ColorRole::placeAction: return gfx::Color(0.2, 0.45, 0.85);'
expect pass "$work/clean"

source_file "$work/text" feed/Feed.cpp 'auto c = HTMLColor::constant("#F65334");
auto css = "body { margin: 0; color:#808080; }";'
expect fail "$work/text" "app/feed/Feed.cpp:1: #F65334"
expect fail "$work/text" "app/feed/Feed.cpp:2: #808080"

source_file "$work/bytes" feed/Cell.cpp '
auto c = gfx::Color::fromRGB255(0x36, 0x31, 0x4c);'
expect fail "$work/bytes" "app/feed/Cell.cpp:2: 0x36, 0x31, 0x4c"

source_file "$work/numbers" places/Map.cpp 'button("Edit", gfx::Color(0.2, 0.45, 0.85, 1));
fill(gfx::Color{52 / 255.0, 47 / 255.0, 73 / 255.0, 0.3}); icon(gfx::Color::fromRGB255(30, 215, 96));
const gfx::Color flash{1, 0.5, 0.5, 1};
dim(gfx::Color(0, 0, 0, 0.55)); text(gfx::Color::fromWhite(0.45));'
for hit in "app/places/Map.cpp:1: Color(0.2, 0.45, 0.85" "app/places/Map.cpp:2: Color{52 / 255.0, 47 / 255.0, 73 / 255.0" \
    "app/places/Map.cpp:2: Color::fromRGB255(30, 215, 96" "app/places/Map.cpp:3: Color flash{1, 0.5, 0.5" \
    "app/places/Map.cpp:4: Color(0, 0, 0" "app/places/Map.cpp:4: fromWhite(0.45"; do
    expect fail "$work/numbers" "$hit"
done
