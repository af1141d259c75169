#include "ViewControllers/timeline/TimelineRulersLayer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <unordered_map>

#include "base/Assert.h"
#include "gfx/Context.h"
#include "gfx/Font.h"
#include "gfx/TextLayout.h"
#include "ui/Theme.h"
#include "views/Transaction.h"

namespace murvel {

namespace {

constexpr double kHeaderHeight = TimelineRulersLayer::HeaderHeight;
constexpr double kHeaderStick = 36;
constexpr double kBandHalf = 20;
constexpr double kColumnHalf = 40;
constexpr double kMinRow = 25;
constexpr const char* kShortMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                        "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr const char* kMonthNames[] = {"January", "February", "March",     "April",   "May",      "June",
                                       "July",    "August",   "September", "October", "November", "December"};

}  // namespace

// Laid-out texts of one font and colour, kept for the process: the labels and headers repeat from frame to
// frame, and laying a text out costs more than drawing it.
class TimelineRulerTextCache {
public:
    TimelineRulerTextCache(const char* fontName, double size, gfx::Color color)
        : font_(fontName, size), color_(color) {
        boxHeight_ = font_.ascender() - font_.descender();
    }
    const gfx::TextLayout& layout(const std::string& text) {
        auto it = layouts_.find(text);
        if (it != layouts_.end()) return *it->second;
        if (layouts_.size() > 2048) layouts_.clear();
        auto made = std::make_unique<gfx::TextLayout>(std::string_view(text), font_, color_);
        return *layouts_.emplace(text, std::move(made)).first->second;
    }
    double boxHeight() const { return boxHeight_; }

private:
    gfx::Font font_;
    gfx::Color color_;
    double boxHeight_;
    std::unordered_map<std::string, std::unique_ptr<gfx::TextLayout>> layouts_;
};

namespace {

TimelineRulerTextCache& labelTexts() {
    static TimelineRulerTextCache cache(Theme::fontName(Theme::Regular), 12, gfx::Color::white());
    return cache;
}

TimelineRulerTextCache& headerTexts() {
    static TimelineRulerTextCache cache(Theme::fontName(Theme::Regular), 16, gfx::Color::black());
    return cache;
}

// The marching marks crawl by half a point at every draw, for every timeline of the process.
double gDashPhase = 0;

std::string rulerNumber(const char* pattern, int a) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, pattern, a);
    return buffer;
}

int cellCount(int sectionType, const base::DateComponents& start) {
    switch (sectionType) {
        case TimelineRulersLayer::Hour:
            return 12;
        case TimelineRulersLayer::Day:
            return 24;
        case TimelineRulersLayer::Month:
            return TimelineRulersLayer::daysInMonth(start.year.value_or(1970), start.month.value_or(1));
        case TimelineRulersLayer::Year:
            return 12;
        default:
            return 10;
    }
}

std::string cellLabel(int sectionType, const base::DateComponents& start, int index) {
    char buffer[32];
    switch (sectionType) {
        case TimelineRulersLayer::Hour:
            std::snprintf(buffer, sizeof buffer, "%d:%02d", start.hour.value_or(0), 5 * index);
            return buffer;
        case TimelineRulersLayer::Day:
            return rulerNumber("%d:00", index);
        case TimelineRulersLayer::Year:
            return kShortMonths[((index % 12) + 12) % 12];
        case TimelineRulersLayer::Decade:
            return rulerNumber("%04d", start.year.value_or(0) + index);
        case TimelineRulersLayer::Century:
            return rulerNumber("%04d", start.year.value_or(0) + 10 * index);
        default:
            return rulerNumber("%d", index);
    }
}

}  // namespace

// A text of the rulers in a small layer of its own, drawn once for its text and then only moved and faded.
// It reaches a little past the text's box, for the glyphs that overhang it.
constexpr double kTextMargin = 2;

class TimelineRulerText : public views::Layer {
public:
    explicit TimelineRulerText(TimelineRulerTextCache& texts) : texts_(&texts) {}
    std::string text;
    void drawInContext(gfx::Context& context) override {
        texts_->layout(text).draw(context, {kTextMargin, kTextMargin});
    }
    bool drawsContent() const override { return true; }

private:
    TimelineRulerTextCache* texts_;
};

// Plain coloured layers under one group, handed out in drawing order each frame; those left over hide.
class TimelineRulerFills {
public:
    const std::shared_ptr<views::Layer> group = views::Layer::create();
    void begin() { used_ = 0; }
    void add(const gfx::Rect& rect, const gfx::Color& color) {
        if (used_ == layers_.size()) {
            layers_.push_back(views::Layer::create());
            group->addSublayer(layers_.back());
        }
        views::Layer& layer = *layers_[used_++];
        if (layer.frame() != rect) layer.setFrame(rect);
        if (layer.backgroundColor() != color) layer.setBackgroundColor(color);
        if (layer.isHidden()) layer.setHidden(false);
    }
    void end() {
        for (std::size_t i = used_; i < layers_.size(); ++i)
            if (!layers_[i]->isHidden()) layers_[i]->setHidden(true);
    }

private:
    std::vector<std::shared_ptr<views::Layer>> layers_;
    std::size_t used_ = 0;
};

// Text layers under one group. A frame's texts go to the layers that already show them where it can (their
// bitmaps stay), the others to layers left over, which draw their new text once.
class TimelineRulerTexts {
public:
    explicit TimelineRulerTexts(TimelineRulerTextCache& texts) : texts_(texts) {}
    const std::shared_ptr<views::Layer> group = views::Layer::create();
    void begin() { wanted_.clear(); }
    void add(const std::string& text, gfx::Point at, double alpha) { wanted_.push_back({text, at, alpha}); }
    void end() {
        std::vector<bool> taken(layers_.size(), false);
        std::vector<TimelineRulerText*> chosen(wanted_.size(), nullptr);
        for (std::size_t i = 0; i < wanted_.size(); ++i)
            for (std::size_t j = 0; j < layers_.size(); ++j)
                if (!taken[j] && layers_[j]->text == wanted_[i].text) {
                    taken[j] = true;
                    chosen[i] = layers_[j].get();
                    break;
                }
        std::size_t free = 0;
        for (std::size_t i = 0; i < wanted_.size(); ++i) {
            if (chosen[i]) continue;
            while (free < layers_.size() && taken[free]) ++free;
            if (free == layers_.size()) {
                layers_.push_back(std::make_shared<TimelineRulerText>(texts_));
                group->addSublayer(layers_.back());
                taken.push_back(false);
            }
            taken[free] = true;
            chosen[i] = layers_[free].get();
            chosen[i]->text = wanted_[i].text;
            chosen[i]->setNeedsDisplay();
        }
        for (std::size_t i = 0; i < wanted_.size(); ++i) {
            TimelineRulerText& layer = *chosen[i];
            const Wanted& w = wanted_[i];
            gfx::Size size = texts_.layout(w.text).size();
            gfx::Rect frame{w.at.x - kTextMargin, w.at.y - kTextMargin, size.width + 2 * kTextMargin,
                            size.height + 2 * kTextMargin};
            if (layer.frame() != frame) layer.setFrame(frame);
            if (layer.opacity() != w.alpha) layer.setOpacity(w.alpha);
            if (layer.isHidden()) layer.setHidden(false);
        }
        for (std::size_t j = 0; j < layers_.size(); ++j)
            if (!taken[j] && !layers_[j]->isHidden()) layers_[j]->setHidden(true);
    }

private:
    struct Wanted {
        std::string text;
        gfx::Point at;
        double alpha;
    };
    TimelineRulerTextCache& texts_;
    std::vector<std::shared_ptr<TimelineRulerText>> layers_;
    std::vector<Wanted> wanted_;
};

// The sublayers of the rulers drawn in pieces, in drawing order: per section type drawn this frame (the
// fading one first) its header strips, their texts, its bands, its tick marks and lines, and its labels; last
// the load marks' dashes.
struct TimelineRulersLayer::Pieces {
    struct Kind {
        TimelineRulerFills headerStrips;
        TimelineRulerTexts headerTitles{headerTexts()};
        TimelineRulerFills bands, cellFills;
        TimelineRulerTexts labels{labelTexts()};
        void begin() {
            headerStrips.begin();
            headerTitles.begin();
            bands.begin();
            cellFills.begin();
            labels.begin();
        }
        void end() {
            headerStrips.end();
            headerTitles.end();
            bands.end();
            cellFills.end();
            labels.end();
        }
    };
    Kind kinds[2];
    TimelineRulerFills marks;
    std::vector<std::shared_ptr<views::Layer>> groups() const {
        std::vector<std::shared_ptr<views::Layer>> all;
        for (const Kind& kind : kinds)
            for (const auto* group : {&kind.headerStrips.group, &kind.headerTitles.group, &kind.bands.group,
                                      &kind.cellFills.group, &kind.labels.group})
                all.push_back(*group);
        all.push_back(marks.group);
        return all;
    }
};

// Where the drawing goes: into a context (the layer drawn whole), or onto the pieces' layers. Each drawn
// thing says what it is, so that the pieces keep the drawing's order.
class TimelineRulersLayer::Canvas {
public:
    enum Piece { HeaderStrip, HeaderTitle, Band, CellFill, Label, Mark };
    explicit Canvas(gfx::Context& context) : context_(&context) {}
    Canvas(Pieces::Kind& kind, TimelineRulerFills& marks) : kind_(&kind), marks_(&marks) {}

    void fill(Piece piece, const gfx::Rect& rect, const gfx::Color& color) {
        if (context_) {
            context_->setFillColor(color);
            context_->fillRect(rect);
            return;
        }
        if (color.alpha <= 0) return;
        TimelineRulerFills& pool = piece == HeaderStrip ? kind_->headerStrips
                                   : piece == Band      ? kind_->bands
                                   : piece == Mark      ? *marks_
                                                        : kind_->cellFills;
        pool.add(rect, color);
    }
    void text(Piece piece, const std::string& text, gfx::Point at, double alpha) {
        if (context_) {
            context_->save();
            context_->setAlpha(alpha);
            (piece == HeaderTitle ? headerTexts() : labelTexts()).layout(text).draw(*context_, at);
            context_->restore();
            return;
        }
        if (alpha <= 0) return;
        (piece == HeaderTitle ? kind_->headerTitles : kind_->labels).add(text, at, alpha);
    }

private:
    gfx::Context* context_ = nullptr;
    Pieces::Kind* kind_ = nullptr;
    TimelineRulerFills* marks_ = nullptr;
};

const std::vector<TimelineRulersLayer::ZoomEntry>& TimelineRulersLayer::zoomTable() {
    static const std::vector<ZoomEntry> table = {{0.25, None},    {0.04, Hour}, {0.00172, Day},
                                                 {6.5e-5, Month}, {1e-5, Year}, {5e-7, Decade},
                                                 {1e-7, Century}};
    return table;
}

TimelineRulersLayer::Fade TimelineRulersLayer::fadeForScale(double scale) {
    const auto& table = zoomTable();
    std::size_t current = table.size() - 1;
    std::size_t previous = current;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].scale < scale) {
            current = i == 0 ? 1 : i;
            previous = current - 1;
            break;
        }
    }
    Fade fade;
    fade.sectionType = table[current].sectionType;
    double b = 1;
    if (table[previous].sectionType != None && previous != table.size() - 1) {
        double r = table[previous].scale / scale;
        if (r < 1.2) {
            b = (r - 1) / 0.2;
            fade.previousType = table[previous].sectionType;
            fade.previousAlpha = 1 - b;
        }
    }
    fade.alpha = b;
    return fade;
}

double TimelineRulersLayer::wholeScale(double scale) {
    const Fade fade = fadeForScale(scale);
    if (fade.previousType == None) return scale;
    // The fade runs from the previous entry's scale (its sections alone) down to that scale / 1.2 (the
    // current entry's alone): the nearer end, a hair past it, where the kind shown is the current one and
    // nothing fades.
    const auto& table = zoomTable();
    auto previous = std::find_if(table.begin(), table.end(), [&](const ZoomEntry& entry) {
        return entry.sectionType == fade.previousType;
    });
    if (previous == table.end()) return scale;
    return fade.alpha < 0.5 ? previous->scale * (1 + 1e-9) : previous->scale / 1.2 * (1 - 1e-9);
}

const base::Calendar& TimelineRulersLayer::calendar() {
    static const base::Calendar gregorian;
    return gregorian;
}

base::Date TimelineRulersLayer::axisOrigin() {
    static const base::Calendar utc = base::Calendar::gregorianUTC();
    static const base::Date origin = *dateFrom(1583, 1, 1, 0, &utc);
    return origin;
}

double TimelineRulersLayer::positionFromDate(base::Date date) {
    return -(date - axisOrigin());
}

base::Date TimelineRulersLayer::dateFromPosition(double position) {
    return axisOrigin() + std::round(-position);
}

base::DateComponents TimelineRulersLayer::allComponentsFromDate(base::Date date) {
    return calendar().components(date);
}

std::optional<base::Date> TimelineRulersLayer::dateFrom(int year, int month, int day, int hour,
                                                        const base::Calendar* calendar) {
    base::DateComponents components;
    components.year = year;
    components.month = month;
    components.day = day;
    components.hour = hour;
    return (calendar ? *calendar : TimelineRulersLayer::calendar()).date(components);
}

int TimelineRulersLayer::daysInMonth(int year, int month) {
    static constexpr int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    if (month < 1 || month > 12) return 30;
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return days[month - 1] + (month == 2 && leap ? 1 : 0);
}

base::Date TimelineRulersLayer::alignDate(base::Date date, int sectionType, bool directionFuture) {
    const auto& cal = calendar();
    base::Date aligned = date;
    switch (sectionType) {
        case Hour:
            aligned = cal.startOf(base::CalendarUnit::Hour, date);
            break;
        case Day:
            aligned = cal.startOf(base::CalendarUnit::Day, date);
            break;
        case Month:
            aligned = cal.startOf(base::CalendarUnit::Month, date);
            break;
        case Year:
            aligned = cal.startOf(base::CalendarUnit::Year, date);
            break;
        case Decade:
        case Century: {
            int span = sectionType == Decade ? 10 : 100;
            int year = cal.component(base::CalendarUnit::Year, date);
            int first = year - (((year % span) + span) % span);
            aligned = dateFrom(first, 1, 1, 0, &cal).value_or(date);
            break;
        }
        default:
            return date;
    }
    return directionFuture ? alignDateOnNext(aligned, sectionType, true) : aligned;
}

base::Date TimelineRulersLayer::alignDateOnNext(base::Date date, int sectionType, bool directionFuture) {
    const auto& cal = calendar();
    int sign = directionFuture ? 1 : -1;
    switch (sectionType) {
        case Hour:
            return cal.dateByAdding(base::CalendarUnit::Hour, sign, date);
        case Day:
            return cal.dateByAdding(base::CalendarUnit::Day, sign, date);
        case Month:
            return cal.dateByAdding(base::CalendarUnit::Month, sign, date);
        case Year:
            return cal.dateByAdding(base::CalendarUnit::Year, sign, date);
        case Decade:
            return cal.dateByAdding(base::CalendarUnit::Year, 10 * sign, date);
        case Century:
            return cal.dateByAdding(base::CalendarUnit::Year, 100 * sign, date);
        default:
            return date;
    }
}

base::Date TimelineRulersLayer::cellEnd(base::Date date, int sectionType) {
    switch (sectionType) {
        case Hour:
        case Day:
            return alignDate(date, Hour, true);
        case Month:
            return alignDate(date, Day, true);
        case Year:
            return alignDate(date, Month, true);
        case Decade:
            return alignDate(date, Year, true);
        case Century:
            return alignDate(date, Decade, true);
        default:
            return date;
    }
}

TimelineRulersLayer::TimelineRulersLayer() {
    zoomTable();
    axisOrigin();
}

TimelineRulersLayer::~TimelineRulersLayer() = default;

void TimelineRulersLayer::updateScale(double scale, double offsetAdjustment) {
    scale_ = scale;
    contentOffsetAdjustment_ = offsetAdjustment;
}

void TimelineRulersLayer::setContentInset(const gfx::EdgeInsets& insets) {
    contentInset_ = insets;
    redraw();
}

void TimelineRulersLayer::setHeaderObstacle(const gfx::Rect& rect) {
    if (rect == headerObstacle_) return;
    headerObstacle_ = rect;
    redraw();
}

void TimelineRulersLayer::setDrawsInPieces(bool pieces) {
    if (pieces == drawsInPieces()) return;
    if (!pieces) {
        for (const auto& group : pieces_->groups()) group->removeFromSuperlayer();
        pieces_.reset();
        setNeedsDisplay();
        return;
    }
    pieces_ = std::make_unique<Pieces>();
    for (const auto& group : pieces_->groups()) addSublayer(group);
    setNeedsDisplay();
    redraw();
}

void TimelineRulersLayer::redraw() {
    if (pieces_)
        layOutPieces();
    else
        setNeedsDisplay();
}

void TimelineRulersLayer::layOutPieces() {
    // The pieces follow the model at once: no implicit animations.
    views::Transaction::begin();
    views::Transaction::setDisableActions(true);
    width_ = bounds().size.width;
    height_ = bounds().size.height;
    const bool drawable = scale_ > 0 && width_ > 0 && height_ > 0;
    const gfx::Rect whole{0, 0, width_, height_};
    for (const auto& group : pieces_->groups())
        if (group->frame() != whole) group->setFrame(whole);
    Fade fade = fadeForScale(scale_);
    struct Drawn {
        int type;
        double alpha, rulerBackgroundAlpha;
    };
    const Drawn drawn[2] = {{fade.previousType, fade.previousAlpha, 1},
                            {fade.sectionType, fade.alpha, fade.alpha}};
    for (int k = 0; k < 2; ++k) {
        Pieces::Kind& kind = pieces_->kinds[k];
        kind.begin();
        if (drawable) {
            Canvas canvas(kind, pieces_->marks);
            drawHeadersAndRulers(canvas, drawn[k].type, drawn[k].alpha, drawn[k].rulerBackgroundAlpha);
        }
        kind.end();
    }
    pieces_->marks.begin();
    if (drawable) {
        Canvas canvas(pieces_->kinds[1], pieces_->marks);
        drawLoadStatus(canvas);
    }
    pieces_->marks.end();
    views::Transaction::commit();
}

void TimelineRulersLayer::drawInContext(gfx::Context& context) {
    width_ = bounds().size.width;
    height_ = bounds().size.height;
    if (scale_ <= 0 || width_ <= 0 || height_ <= 0) return;
    Canvas canvas(context);
    Fade fade = fadeForScale(scale_);
    drawHeadersAndRulers(canvas, fade.previousType, fade.previousAlpha, 1);
    drawHeadersAndRulers(canvas, fade.sectionType, fade.alpha, fade.alpha);
    drawLoadStatus(canvas);
}

std::vector<TimelineRulersLayer::Section> TimelineRulersLayer::sectionsOnScreen(int sectionType) const {
    std::vector<Section> sections;
    base::Date boundary = alignDate(dateFromPosition(positionForY(0)), sectionType, true);
    double top = yForPosition(positionFromDate(boundary));
    // A section is at least an hour: even at the finest zoom a screen holds few of them.
    for (int guard = 0; top < height_ && guard < 10000; ++guard) {
        base::Date lower = alignDateOnNext(boundary, sectionType, false);
        double bottom = yForPosition(positionFromDate(lower));
        if (bottom > 0) sections.push_back({top, bottom, lower});
        boundary = lower;
        top = bottom;
    }
    return sections;
}

void TimelineRulersLayer::drawHeadersAndRulers(Canvas& canvas, int sectionType, double alpha,
                                               double rulerBackgroundAlpha) {
    if (sectionType == None) return;
    for (const Section& section : sectionsOnScreen(sectionType))
        drawSection(canvas, section.top, section.bottom, section.start, sectionType, alpha,
                    rulerBackgroundAlpha);
}

void TimelineRulersLayer::drawSection(gfx::Context& context, double top, double bottom, base::Date start,
                                      int sectionType, double alpha, double rulerBackgroundAlpha) {
    if (width_ <= 0) {
        width_ = bounds().size.width;
        height_ = bounds().size.height;
    }
    Canvas canvas(context);
    drawSection(canvas, top, bottom, start, sectionType, alpha, rulerBackgroundAlpha);
}

void TimelineRulersLayer::drawSection(Canvas& canvas, double top, double bottom, base::Date start,
                                      int sectionType, double alpha, double rulerBackgroundAlpha) {
    drawHeader(canvas, top, bottom, sectionType, alpha);
    drawRulerBackground(canvas, top, bottom, rulerBackgroundAlpha);
    drawRulerContent(canvas, top, bottom, start, sectionType, alpha);
}

double TimelineRulersLayer::headerY(double top, double bottom) const {
    double inset = contentInset_.top;
    if (top >= inset) return top;
    if (bottom - inset < kHeaderStick) return bottom - kHeaderStick;
    return inset;
}

std::string TimelineRulersLayer::headerText(base::Date date, int sectionType) {
    auto c = allComponentsFromDate(date);
    int year = c.year.value_or(0), month = c.month.value_or(1), day = c.day.value_or(1),
        hour = c.hour.value_or(0);
    char buffer[64];
    switch (sectionType) {
        case Hour:
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:00", year, month, day, hour);
            break;
        case Day:
            std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d", year, month, day);
            break;
        case Month:
            std::snprintf(buffer, sizeof buffer, "%04d %s", year, kMonthNames[(month + 11) % 12]);
            break;
        case Year:
            std::snprintf(buffer, sizeof buffer, "%04d", year);
            break;
        case Decade:
            std::snprintf(buffer, sizeof buffer, "%04ds", year - ((year % 10) + 10) % 10);
            break;
        case Century:
            std::snprintf(buffer, sizeof buffer, "%04ds", year - ((year % 100) + 100) % 100);
            break;
        default:
            return "";
    }
    return buffer;
}

void TimelineRulersLayer::drawHeader(Canvas& canvas, double top, double bottom, int sectionType,
                                     double alpha) {
    double y = headerY(top, bottom);
    if (y + kHeaderHeight <= 0 || y >= height_) return;
    gfx::Rect rect{0, y, width_, kHeaderHeight};
    std::string text = headerText(dateFromPosition(positionForY(y)) - 1, sectionType);
    canvas.fill(Canvas::HeaderStrip, rect, Theme::color(ColorRole::rulerHeaderStrip, 0.95 * alpha));
    double x = 10;
    const gfx::Rect& obstacle = headerObstacle_;
    if (!obstacle.isNull() && obstacle.maxY() > y && obstacle.minY() < y + kHeaderHeight &&
        obstacle.minX() < 60)
        x = obstacle.maxX() + 10;
    canvas.text(Canvas::HeaderTitle, text, {x, y + (kHeaderHeight - headerTexts().boxHeight()) / 2 + 4},
                alpha);
    if (recording_) recording_->headers.push_back({text, rect, alpha, x});
}

void TimelineRulersLayer::drawRulerBackground(Canvas& canvas, double top, double bottom, double alpha) {
    double x = width_ / 2 - kBandHalf;
    double end = bottom - 1;
    if (end <= top || alpha <= 0) return;
    const gfx::Color dark = Theme::color(ColorRole::rulerBandPast, alpha);
    const gfx::Color light = Theme::color(ColorRole::rulerBandFuture, alpha);
    double nowY = yForPosition(positionFromDate(base::Date::now()));
    double visibleTop = std::max(top, -1.0), visibleEnd = std::min(end, height_ + 1);
    if (visibleEnd <= visibleTop) return;
    if (nowY <= top) {
        canvas.fill(Canvas::Band, {x, visibleTop, 2 * kBandHalf, visibleEnd - visibleTop}, dark);
        if (recording_) recording_->bands.push_back({{x, top, 2 * kBandHalf, end - top}, true});
    } else if (nowY >= end) {
        canvas.fill(Canvas::Band, {x, visibleTop, 2 * kBandHalf, visibleEnd - visibleTop}, light);
        if (recording_) recording_->bands.push_back({{x, top, 2 * kBandHalf, end - top}, false});
    } else {
        canvas.fill(Canvas::Band, {x, visibleTop, 2 * kBandHalf, visibleEnd - visibleTop}, dark);
        double lightEnd = std::min(nowY, visibleEnd);
        if (lightEnd > visibleTop) {
            canvas.fill(Canvas::Band, {x, visibleTop, 2 * kBandHalf, lightEnd - visibleTop}, light);
        }
        if (recording_) {
            recording_->bands.push_back({{x, top, 2 * kBandHalf, end - top}, true});
            recording_->bands.push_back({{x, top, 2 * kBandHalf, nowY - top}, false});
        }
    }
}

void TimelineRulersLayer::drawRulerContent(Canvas& canvas, double top, double bottom, base::Date start,
                                           int sectionType, double alpha) {
    if (alpha <= 0) return;
    gfx::Rect rect{width_ / 2 - kColumnHalf, top, 2 * kColumnHalf, bottom - top};
    auto components = allComponentsFromDate(start);
    if (sectionType == Month)
        drawRulerCompress2(canvas, rect, components, alpha);
    else
        drawRulerCompress1(canvas, rect, components, sectionType, alpha);
}

void TimelineRulersLayer::drawRulerCompress1(Canvas& canvas, const gfx::Rect& rect,
                                             const base::DateComponents& start, int sectionType,
                                             double alpha) {
    const int g = cellCount(sectionType, start);
    const double h = rect.size.height;
    if (h <= 0) return;
    double e = std::log2(g * kMinRow / h);
    int l = e >= 0 ? 1 << std::min(30, static_cast<int>(std::floor(e))) : 1;
    int n = g / l;
    if (n < 1) return;
    double c = h / (static_cast<double>(g) / l);
    double f = c >= 25 ? 1 : c >= 17.5 ? (c - 17.5) / 7.5 : 0;
    int m = g / (2 * l);
    double evenHeight = c, oddHeight = c;
    if (m > 0) {
        double o = (h - kMinRow * m) / m;
        if (o <= 25) {
            oddHeight = kMinRow;
            evenHeight = o;
        }
    }
    for (int i = 0; i < n; ++i) {
        int half = i / 2;
        bool odd = i % 2 == 1;
        double rowTop = odd ? (half + 1) * evenHeight + half * oddHeight : half * (evenHeight + oddHeight);
        double rowHeight = odd ? oddHeight : evenHeight;
        double y = rect.origin.y + rowTop;
        if (y > height_ || y + std::max(rowHeight, kMinRow) < 0) continue;
        gfx::Rect row{rect.origin.x, y, rect.size.width, rowHeight};
        double labelAlpha = odd ? alpha : alpha * f;
        if (labelAlpha > 0) drawLabel(canvas, cellLabel(sectionType, start, g - l - i * l), row, labelAlpha);
        if (i < n - 1) drawTick(canvas, rect, y + rowHeight, alpha);
    }
}

void TimelineRulersLayer::drawRulerCompress2(Canvas& canvas, const gfx::Rect& rect,
                                             const base::DateComponents& start, double alpha) {
    const int days = daysInMonth(start.year.value_or(1970), start.month.value_or(1));
    const double top = rect.origin.y, h = rect.size.height;
    const double c = h / days;
    if (c >= 17) {
        for (int i = 0; i < days; ++i) {
            double y = top + i * c;
            if (y > height_ || y + c < 0) continue;
            drawLabel(canvas, rulerNumber("%d", days - i), {rect.origin.x, y, rect.size.width, c}, alpha);
            if (days - i != 1) drawTick(canvas, rect, y + c, alpha);
        }
        return;
    }
    const int half = days / 2;
    const double middleY = top + c * half;
    drawLabel(canvas, rulerNumber("%d", days), {rect.origin.x, top, rect.size.width, kMinRow}, alpha);
    drawLabel(canvas, rulerNumber("%d", days - half), {rect.origin.x, middleY, rect.size.width, kMinRow},
              alpha);
    drawLabel(canvas, "1", {rect.origin.x, top + h - kMinRow, rect.size.width, kMinRow}, alpha);
    double x = rect.origin.x + rect.size.width / 2;
    const gfx::Color grey = Theme::color(ColorRole::rulerScaleLine, alpha);
    gfx::Rect first{x, top + kMinRow, 1, middleY - (top + kMinRow)};
    gfx::Rect second{x, middleY + kMinRow, 1, (top + h - kMinRow) - (middleY + kMinRow)};
    for (const auto& line : {first, second}) {
        if (line.size.height <= 0) continue;
        double from = std::max(line.origin.y, -1.0),
               to = std::min(line.origin.y + line.size.height, height_ + 1);
        if (to > from) canvas.fill(Canvas::CellFill, {line.origin.x, from, 1, to - from}, grey);
        if (recording_) recording_->lines.push_back(line);
    }
}

void TimelineRulersLayer::drawLabel(Canvas& canvas, const std::string& text, const gfx::Rect& rect,
                                    double alpha) {
    auto& texts = labelTexts();
    const auto& layout = texts.layout(text);
    double x = rect.origin.x + (rect.size.width - layout.size().width) / 2;
    double y = rect.origin.y + (rect.size.height - texts.boxHeight()) / 2 + 2;
    if (y < height_ && y + texts.boxHeight() > 0) canvas.text(Canvas::Label, text, {x, y}, alpha);
    if (recording_) recording_->labels.push_back({text, rect, alpha});
}

void TimelineRulersLayer::drawTick(Canvas& canvas, const gfx::Rect& column, double y, double alpha) {
    gfx::Rect tick{column.origin.x + 25, y, column.size.width - 50, 1};
    if (y >= -1 && y <= height_ + 1)
        canvas.fill(Canvas::CellFill, tick, gfx::Color::white().withAlpha(alpha));
    if (recording_) recording_->ticks.push_back(tick);
}

std::vector<gfx::Rect> TimelineRulersLayer::dashesAlong(double x, double from, double to, double phase) {
    constexpr double kOn = 5, kPeriod = 45, kWidth = 2;
    std::vector<gfx::Rect> dashes;
    const double length = std::abs(to - from);
    if (!std::isfinite(length) || !std::isfinite(phase)) return dashes;
    phase = std::fmod(phase, kPeriod);
    if (phase < 0) phase += kPeriod;
    // The dash k begins 45 k - phase points along the line.
    for (double begin = -phase; begin < length; begin += kPeriod) {
        double a = std::max(begin, 0.0), b = std::min(begin + kOn, length);
        if (b <= a) continue;
        dashes.push_back({x - kWidth / 2, to >= from ? from + a : from - b, kWidth, b - a});
    }
    return dashes;
}

void TimelineRulersLayer::drawLoadStatus(Canvas& canvas) {
    gDashPhase += 0.5;
    if (gDashPhase >= 45) gDashPhase = 0;
    const gfx::Color color = Theme::color(ColorRole::rulerLoadMark);
    double visibleTop = positionForY(0), visibleBottom = positionForY(height_);
    double left = width_ / 2 - kBandHalf + 0.5, right = width_ / 2 + kBandHalf - 0.5;
    for (const auto& status : loadStatuses_) {
        if (!status || status->loaded) continue;
        double start = status->startPosition, end = status->endPosition;
        bool inside =
            (start >= visibleTop && start < visibleBottom) || (end >= visibleTop && end < visibleBottom);
        bool spans = start <= visibleTop && end >= visibleBottom;
        if (!inside && !spans) continue;
        double y0 = std::max(yForPosition(start), -2.0), y1 = std::min(yForPosition(end), height_ + 2);
        for (double x : {left, right}) {
            for (const gfx::Rect& dash : dashesAlong(x, y0, y1, gDashPhase)) {
                canvas.fill(Canvas::Mark, dash, color);
                if (recording_) recording_->dashes.push_back(dash);
            }
            if (recording_) recording_->loadMarks.push_back({x, y0, 0, y1 - y0});
        }
    }
}

}  // namespace murvel
