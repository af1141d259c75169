/*
 * Checks text layout through its measurements, its line ranges and the pixels it draws. Most
 * expectations come from TextLayout::measure or from the line height of the font, so few of them
 * depend on the exact widths of a face. The drawing tests paint into a BitmapContext and look for
 * ink or colour, or compare two ways of drawing the same text. Ranges and character positions
 * count UTF-16 units, while lines also report their place in UTF-8 bytes.
 */
#include "gfx/Context.h"
#include "gfx/ImageComparison.h"
#include "gfx/TextLayout.h"

#include <gtest/gtest.h>

#include <cmath>
#include <thread>

using namespace gfx;

namespace {
// Shared by nearly all the tests, and also read by several threads at once in CaretsAndThreads.
const Font kFont("ProximaNova-Regular", 16);
const char* kSentence = "The quick brown fox jumps over the lazy dog again and again";
}  // namespace

TEST(TextLayoutTest, OneLineAndWrapped) {
    Size one = TextLayout::measure(kSentence, kFont);
    EXPECT_NEAR(one.height, kFont.lineHeight(), 0.5);
    EXPECT_GT(one.width, 300);

    TextLayout wrapped(kSentence, kFont);
    wrapped.setWidth(120);
    EXPECT_GT(wrapped.lineCount(), 3);
    EXPECT_FALSE(wrapped.isTruncated());
    EXPECT_LE(wrapped.size().width, 120);
    EXPECT_NEAR(wrapped.size().height, wrapped.lineCount() * kFont.lineHeight(), 1);

    // Lines cover the text in order, without gaps.
    auto lines = wrapped.lines();
    // Each line has to start where the one before ended, so the spaces at the breaks belong to a
    // line too.
    std::size_t next = 0;
    for (const auto& line : lines) {
        EXPECT_EQ(line.range.location, next);
        next = line.range.end();
        EXPECT_GT(line.baseline, line.frame.minY());
    }
    // The sentence is plain ASCII, so its length in bytes equals its length in UTF-16 units.
    EXPECT_EQ(next, std::string(kSentence).size());
    EXPECT_EQ(TextLayout::measure("a\nb", kFont).height, 2 * TextLayout::measure("a", kFont).height);
    EXPECT_GT(TextLayout::measure("", kFont).height, 0);  // an empty text is one line high
}

TEST(TextLayoutTest, TruncationAndLineLimits) {
    struct Case {
        LineBreakMode mode;
        bool ellipsis;
    };
    // The sentence is more than 300 wide, so neither one nor two lines of 150 can hold it, and
    // every case has to report that text was cut.
    for (Case c : {Case{LineBreakMode::truncateTail, true}, Case{LineBreakMode::truncateMiddle, true},
                   Case{LineBreakMode::truncateHead, true}, Case{LineBreakMode::wordWrap, false}}) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        TextLayout layout(kSentence, kFont);
        layout.setWidth(150);
        layout.setLineBreakMode(c.mode);
        layout.setMaxLines(c.ellipsis ? 1 : 2);
        EXPECT_TRUE(layout.isTruncated());
        EXPECT_EQ(layout.lineCount(), c.ellipsis ? 1 : 2);
        EXPECT_LE(layout.size().width, 150);
        EXPECT_NEAR(layout.size().height, layout.lineCount() * kFont.lineHeight(), 1);
    }
    // Truncating at the tail also has to work when the cut falls on a line after the first.
    TextLayout twoLines(kSentence, kFont);
    twoLines.setWidth(150);
    twoLines.setLineBreakMode(LineBreakMode::truncateTail);
    twoLines.setMaxLines(2);
    EXPECT_EQ(twoLines.lineCount(), 2);
    EXPECT_TRUE(twoLines.isTruncated());

    // A line limit alone does not count as truncation; some text must really be missing.
    TextLayout fits("short", kFont);
    fits.setWidth(150);
    fits.setMaxLines(1);
    EXPECT_FALSE(fits.isTruncated());
}

TEST(TextLayoutTest, LineRangesInUtf16AndUtf8) {
    // Two-unit emoji on the first line, a line break, then more text.
    TextLayout layout("\xF0\x9F\x98\x80 ab\ncd", kFont);
    auto lines = layout.lines();
    ASSERT_EQ(lines.size(), 2u);
    // The emoji takes 2 units, and the space, a, b and the line break one each, which makes 6. In
    // UTF-8 the emoji takes 4 bytes, which makes 8.
    EXPECT_EQ(lines[0].range, (TextRange{0, 6}));  // includes the line break
    EXPECT_EQ(lines[0].utf8Length, 8u);
    EXPECT_EQ(lines[1].range, (TextRange{6, 2}));
    EXPECT_EQ(lines[1].utf8Start, 8u);
}

TEST(TextLayoutTest, ShrinkToFit) {
    Font big("ProximaNova-Bold", 40);
    double width = TextLayout::measure("Fits exactly", big).width;
    // A height of 0 sets no limit. With one unit of width to spare, the font keeps its full size.
    EXPECT_EQ(TextLayout::fittingFontSize("Fits exactly", big, Size{width + 1, 0}, 1, 10), 40);
    double half = TextLayout::fittingFontSize("Fits exactly", big, Size{width / 2, 0}, 1, 10);
    // Width grows nearly in step with the font size, so half the width gives about half of 40. The
    // tolerance leaves room for the steps of the search and for rounding.
    EXPECT_NEAR(half, 20, 0.6);
    EXPECT_LE(TextLayout::measure("Fits exactly", big.withSize(half)).width, width / 2);
    // The text is still wider than 5 at this size: the minimum wins over fitting.
    EXPECT_EQ(TextLayout::fittingFontSize("Fits exactly", big, Size{5, 0}, 1, 10),
              10);  // never below the minimum
    // With more lines allowed it can stay larger.
    EXPECT_GT(TextLayout::fittingFontSize("Fits exactly", big, Size{width / 2, 200}, 2, 10), half);
}

TEST(TextLayoutTest, AttributesChangeLayoutAndHitTesting) {
    AttributedString text("Visit ", TextAttributes{.font = kFont});
    text.append("our site",
                TextAttributes{.font = Font("ProximaNova-Bold", 16), .link = "https://example.org"});
    TextLayout layout(text);
    EXPECT_GT(layout.size().width, TextLayout::measure("Visit our site", kFont).width);
    // A little above the baseline, so the points tested lie at the height of the letters.
    double y = layout.firstBaseline() - 4;
    EXPECT_EQ(layout.linkAt(Point{2, y}), std::nullopt);
    EXPECT_EQ(layout.linkAt(Point{layout.size().width - 3, y}), "https://example.org");
    EXPECT_EQ(layout.characterIndexAt(Point{1, y}), 0u);
    // A point past the end of the line gives no index, not that of the last character.
    EXPECT_EQ(layout.characterIndexAt(Point{layout.size().width + 50, y}), std::nullopt);

    // Kerning spaces the letters apart (between letters, not after the last).
    AttributedString spaced("abc", TextAttributes{.font = kFont, .kern = 5});
    // Three letters have two gaps, so a kern of 5 adds 10.
    EXPECT_NEAR(TextLayout(spaced).size().width, TextLayout::measure("abc", kFont).width + 10, 0.5);

    AttributedString withImage("x", TextAttributes{.font = kFont});
    // The attachment takes up room in the line like a letter 30 wide.
    withImage.append(AttributedString::withAttachment(Image::create(30, 10), Rect{0, 0, 30, 10}));
    EXPECT_NEAR(TextLayout(withImage).size().width, TextLayout::measure("x", kFont).width + 30, 0.5);

    ParagraphStyle style;
    style.alignment = TextAlignment::center;
    style.headIndent = 10;
    style.firstLineHeadIndent = 10;
    AttributedString centered("hi", TextAttributes{.font = kFont, .paragraphStyle = style});
    TextLayout centeredLayout(centered);
    centeredLayout.setWidth(200);
    auto line = centeredLayout.lines().at(0);
    // The indent leaves 190 of the 200 for the text, so its middle lies at 10 + 95 = 105, not at
    // 100.
    EXPECT_NEAR(line.frame.midX(), 10 + 190 / 2.0, 1);
}

TEST(TextLayoutTest, DrawsWithTheRunColours) {
    AttributedString text(
        "II", TextAttributes{.font = Font("ProximaNova-Bold", 30), .foregroundColor = Color(1, 0, 0)});
    // The range is a start and a length, so {1, 1} recolours only the second letter.
    text.addAttributes(TextAttributes{.foregroundColor = Color(0, 0, 1)}, {1, 1});
    TextLayout layout(text);
    BitmapContext context(layout.size(), 2);
    layout.draw(context, Point{});
    auto image = context.makeImage();
    // Sample the middle of each stem.
    auto lines = layout.lines();
    // Ten points above the baseline is well inside a capital of a 30 point font. The context has
    // scale 2, hence the doubling to pixels.
    double y = (layout.firstBaseline() - 10) * 2;
    bool sawRed = false, sawBlue = false;
    for (int x = 0; x < image->pixelWidth(); ++x) {
        Color c = image->pixelAt(x, static_cast<int>(y));
        if (c.alpha > 0.9 && c.red > 0.9 && c.blue < 0.1) sawRed = true;
        if (c.alpha > 0.9 && c.blue > 0.9 && c.red < 0.1) {
            sawBlue = true;
            // The scan runs from left to right, so red must have been seen by the time blue
            // appears; swapped colours fail here.
            EXPECT_TRUE(sawRed);  // blue comes after red
        }
    }
    EXPECT_TRUE(sawRed && sawBlue);
}

// Text under a translucent alpha looks as if drawn opaque and then faded as a whole: plain text (glyphs go
// straight onto the target), emoji in their own colours, and runs with colours and lines of their own.
TEST(TextLayoutTest, TranslucentTextLooksLikeOpaqueTextFaded) {
    AttributedString coloured("Red and blue", TextAttributes{.foregroundColor = Color(1, 0, 0)});
    // Units 4 to 11 are the words "and blue", which leaves "Red " in the first colour and without
    // a line.
    coloured.addAttributes(
        TextAttributes{.foregroundColor = Color(0, 0, 1), .underlineStyle = UnderlineStyle::single}, {4, 8});
    const std::pair<const char*, AttributedString> cases[] = {
        {"plain", AttributedString("14:55 2015 March Åre")},
        {"emoji", AttributedString("Tea 😀👍🏽")},
        {"coloured", coloured},
    };
    for (const auto& [name, text] : cases) {
        TextLayout layout(text, kFont, Color::white());
        // Two points on each side leave room for ink that reaches beyond the measured size.
        Size size{std::ceil(layout.size().width) + 4, std::ceil(layout.size().height) + 4};
        for (double alpha : {0.3, 0.75}) {
            auto background = [&](Context& context) {
                context.setFillColor(Color(0.2, 0.5, 0.3, 0.8));
                context.fillRect(Rect{Point{}, size});
            };
            BitmapContext opaque(size, 3);
            // Drawn opaque on a clear ground and faded only as a finished picture, so places where
            // glyphs or an underline overlap are not faded twice. That is the look the direct
            // drawing has to match.
            layout.draw(opaque, Point{2, 2});
            BitmapContext expected(size, 3), actual(size, 3);
            background(expected);
            expected.setAlpha(alpha);
            expected.drawImage(*opaque.makeImage(), Rect{Point{}, size});
            background(actual);
            actual.setAlpha(alpha);
            layout.draw(actual, Point{2, 2});
            auto result = ImageComparison::compare(*actual.makeImage(), *expected.makeImage(), 2);
            // The two ways round at different steps, so a difference of up to 2 is allowed.
            EXPECT_LE(result.largestDifference, 2) << name << " at " << alpha << ": " << result.description();
        }
    }
}

TEST(TextLayoutTest, CaretsAndThreads) {
    TextLayout layout("ab\ncd", kFont);
    // The units are a 0, b 1, line break 2, c 3 and d 4. Position 2 is therefore the end of the
    // first line and 3 the start of the second.
    Rect start = layout.caretRect(0), afterB = layout.caretRect(2), secondLine = layout.caretRect(3);
    EXPECT_EQ(start.x(), 0);
    EXPECT_NEAR(start.height(), kFont.lineHeight(), 0.5);
    EXPECT_NEAR(afterB.x(), TextLayout::measure("ab", kFont).width, 0.01);
    EXPECT_EQ(secondLine.x(), 0);
    EXPECT_NEAR(secondLine.y(), start.maxY(), 0.5);
    // A position past the end is treated as the end, which is 5 here.
    EXPECT_EQ(layout.caretRect(99), layout.caretRect(5));

    // Layouts on other threads use their own font objects and measure the same.
    double here = TextLayout::measure(kSentence, kFont, 200).height;
    // Sized before the threads start and not resized later. Each thread writes only its own
    // element, so no lock is needed.
    std::vector<double> there(4);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < there.size(); ++i)
        threads.emplace_back([&there, i] {
            for (int n = 0; n < 20; ++n) there[i] = TextLayout::measure(kSentence, kFont, 200).height;
        });
    // All threads must be finished before their results are read.
    for (auto& t : threads) t.join();
    for (double h : there) EXPECT_EQ(h, here);
}

// Every script the archive may hold finds a face: no character is drawn as a box.
TEST(TextLayoutTest, EveryScriptAndEmojiHaveGlyphs) {
    const std::pair<const char*, const char*> lines[] = {
        {"Latin", "Zoë Ångström"},
        {"Cyrillic", "Привет, мир"},
        {"Greek", "Καλημέρα"},
        {"Chinese", "你好，世界"},
        {"Japanese", "こんにちは、カタカナ"},
        {"Arabic", "مرحبا بالعالم"},
        {"Hebrew", "שלום עולם"},
        {"Thai", "สวัสดีครับ"},
        {"Emoji", "😀👍🏽🎉"},
    };
    // Gathers all the samples, so the test below has to switch faces many times within one text.
    std::string all;
    for (auto& [script, text] : lines) {
        TextLayout layout(text, kFont);
        EXPECT_EQ(layout.missingGlyphCount(), 0) << script;
        EXPECT_GT(layout.size().width, 10) << script;
        all += std::string(text) + " ";
    }
    TextLayout mixed(all, Font("Courier", 14));  // fallback works from the monospaced face too
    EXPECT_EQ(mixed.missingGlyphCount(), 0);
    // Something no font has is reported, not hidden.
    EXPECT_GT(TextLayout("\xF3\xB0\x80\x80", kFont).missingGlyphCount(), 0);  // a private-use code point
}

TEST(TextLayoutTest, MonospacedRequestsGetAMonospacedFace) {
    for (const char* name : {"Courier", "Menlo-Regular", "SFMono-Bold"}) {
        Font mono(name, 14);
        // i and W differ widely in most faces, so equal widths show that every letter takes the
        // same room.
        EXPECT_DOUBLE_EQ(TextLayout::measure("iiiiii", mono).width, TextLayout::measure("WWWWWW", mono).width)
            << name;
    }
    // The counter-check: in the usual font the widths do differ, so the comparison above can tell
    // the two kinds apart.
    EXPECT_LT(TextLayout::measure("iiiiii", kFont).width, TextLayout::measure("WWWWWW", kFont).width);
}

TEST(TextLayoutTest, ThickUnderlineIsThickerThanASingleOne) {
    // Rows of ink below the baseline of an underlined "____"-free word.
    auto underlineRows = [](UnderlineStyle style) {
        // None of these letters reaches below the baseline, so ink further down comes from the
        // underline.
        AttributedString text("mom",
                              TextAttributes{.foregroundColor = Color::black(), .underlineStyle = style});
        TextLayout layout(text, Font("System", 40));
        BitmapContext bitmap(layout.size(), 1);
        layout.draw(bitmap, {0, 0});
        auto image = bitmap.makeImage();
        double baseline = layout.lines().front().baseline;
        int rows = 0;
        // Starts one row below the baseline, since round letters such as o may dip slightly under
        // it.
        for (int y = static_cast<int>(baseline) + 1; y < image->pixelHeight(); ++y) {
            int inked = 0;
            for (int x = 0; x < image->pixelWidth(); ++x) inked += image->pixelAt(x, y).alpha > 0.5;
            // A row counts only when more than half its width is inked, which stray ink from a
            // letter would not reach. The comparison adds 1 or 0.
            rows += inked > image->pixelWidth() / 2;
        }
        return rows;
    };
    int single = underlineRows(UnderlineStyle::single), thick = underlineRows(UnderlineStyle::thick);
    EXPECT_GE(single, 1);
    EXPECT_GE(thick, 2 * single);
    // Without an underline no row may count, which shows that the rows counted above are not part
    // of the letters.
    EXPECT_EQ(underlineRows(UnderlineStyle::none), 0);
}
