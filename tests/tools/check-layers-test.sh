#!/usr/bin/env bash
# tools/check-layers on small trees: screen folders that include each other in a circle fail, and so does a
# shared piece that includes a screen folder; a screen folder including another one way passes.
set -euo pipefail
script=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

screen() {  # screen <tree> <folder>/<file> [included header...]
    local tree=$1 file=$2
    shift 2
    mkdir -p "$tree/app/ViewControllers/$(dirname "$file")"
    for header in "$@"; do echo "#include \"ViewControllers/$header\""; done > "$tree/app/ViewControllers/$file"
}
expect() {  # expect <pass|fail> <tree> <text the output must hold>
    local want=$1 tree=$2 text=$3 output status=0
    output=$(python3 "$script" "$tree" 2>&1) || status=$?
    if [ "$want" = pass ] && [ "$status" -ne 0 ]; then echo "expected $tree to pass: $output"; exit 1; fi
    if [ "$want" = fail ] && [ "$status" -eq 0 ]; then echo "expected $tree to fail: $output"; exit 1; fi
    if ! grep -qF -- "$text" <<<"$output"; then echo "expected \"$text\" in: $output"; exit 1; fi
}

screen "$work/oneway" feed/Feed.cpp tags/Tags.h shared/Frame.h
screen "$work/oneway" tags/Tags.h shared/Frame.h
screen "$work/oneway" shared/Frame.h
expect pass "$work/oneway" "keep the layer order"

# feed -> tags -> older -> feed: the whole circle is named, with a file of each step.
screen "$work/circle" feed/Feed.cpp tags/Tags.h
screen "$work/circle" tags/Tags.cpp older/List.h
screen "$work/circle" older/List.cpp feed/Feed.h
expect fail "$work/circle" "circle: feed -> tags (app/ViewControllers/feed/Feed.cpp:1); tags -> older (app/ViewControllers/tags/Tags.cpp:1); older -> feed (app/ViewControllers/older/List.cpp:1)"

screen "$work/shared" shared/Frame.cpp settings/Settings.h
expect fail "$work/shared" "the shared screen pieces include ViewControllers/settings/Settings.h"
