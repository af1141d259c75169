// The timeline's axis: the mapping between dates and axis positions, and the layer that draws everything on
// the axis that is not a disc: section headers with their dates, the 40-point band that shows past and
// future, the ruler cells with labels and tick marks, and the marching marks of periods still loading.
//
// A date's position is minus its seconds since 1583-01-01 00:00:00 GMT, so later dates lie higher. The zoom
// factor is in points per second; a layer y (downward) shows position (y + offset) / scale. Which kind of
// section is drawn follows the zoom table; two kinds cross-fade while the factor passes an entry's scale.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ViewControllers/timeline/TimelineLoadStatus.h"
#include "base/Calendar.h"
#include "base/Date.h"
#include "gfx/Geometry.h"
#include "views/Layer.h"

namespace murvel {

class TimelineRulersLayer : public views::Layer {
public:
    // Section types (0 minute and 3 week are numbered but never drawn).
    enum SectionType : int { None = -1, Hour = 1, Day = 2, Month = 4, Year = 5, Decade = 6, Century = 7 };
    struct ZoomEntry {
        double scale;
        int sectionType;
    };
    // The zoom table, finest first.
    static const std::vector<ZoomEntry>& zoomTable();
    // A section's header strip at its top, in points.
    static constexpr double HeaderHeight = 35;
    static double getMaxZoomScale() { return zoomTable().front().scale; }
    static double getMinZoomScale() { return zoomTable().back().scale; }

    // What a frame draws at a zoom factor: the current entry's sections at `alpha`, under them (first) the
    // previous entry's at `previousAlpha` while the two cross-fade.
    struct Fade {
        int sectionType = None;
        double alpha = 1;
        int previousType = None;  // None when nothing fades out
        double previousAlpha = 0;
    };
    static Fade fadeForScale(double scale);
    // The nearest zoom factor at which one kind of section shows alone: the factor itself unless two kinds
    // cross-fade there. A zoom that comes to rest settles on it, so that no fade is left half-way.
    static double wholeScale(double scale);

    // Axis mapping.
    static base::Date axisOrigin();
    static double positionFromDate(base::Date date);
    static base::Date dateFromPosition(double position);
    // Components in the layer's Gregorian calendar, whose time zone is the device's.
    static base::DateComponents allComponentsFromDate(base::Date date);
    static const base::Calendar& calendar();
    // The section boundary at or before the date; with `directionFuture` the next boundary after that.
    static base::Date alignDate(base::Date date, int sectionType, bool directionFuture);
    // One section later (`directionFuture`) or earlier.
    static base::Date alignDateOnNext(base::Date date, int sectionType, bool directionFuture);
    // The end of the ruler cell that holds a date, in sections of a type (the cells of a decade are years,
    // of a year months, of a month days, of a day or an hour hours).
    static base::Date cellEnd(base::Date date, int sectionType);
    static int daysInMonth(int year, int month);
    // The date of a year, month, day and hour in a calendar (the layer's by default).
    static std::optional<base::Date> dateFrom(int year, int month, int day, int hour = 0,
                                              const base::Calendar* calendar = nullptr);

    TimelineRulersLayer();
    ~TimelineRulersLayer() override;
    static std::shared_ptr<TimelineRulersLayer> create() { return std::make_shared<TimelineRulersLayer>(); }

    // Drawn in pieces (the timeline view's way): the layer then draws nothing itself but keeps sublayers that
    // together show the same. The fills (header strips, bands, tick marks, the month rule's lines and the
    // load marks' dashes) are plain coloured layers, and each header text and cell label a small layer drawn
    // once for its text and then only moved and faded: a frame of a zoom, a scroll or a cross-fade, or a step
    // of the marching marks, draws no bitmap again but those of texts it had not shown.
    void setDrawsInPieces(bool pieces);
    bool drawsInPieces() const { return pieces_ != nullptr; }
    // Shows the current scale, offset, load statuses and insets: a redraw of the whole layer, or its pieces
    // brought up to date.
    void redraw();

    void updateScale(double scale, double offsetAdjustment);
    void updateLoadStatuses(TimelineLoadStatuses statuses) { loadStatuses_ = std::move(statuses); }
    void setContentInset(const gfx::EdgeInsets& insets);
    const gfx::EdgeInsets& contentInset() const { return contentInset_; }
    // A control floating over the layer near its left edge (the range button), in layer coordinates: a header
    // strip passing beside it begins its text to the right of it. None when null.
    void setHeaderObstacle(const gfx::Rect& rect);
    const gfx::Rect& headerObstacle() const { return headerObstacle_; }
    double scale() const { return scale_; }
    double contentOffsetAdjustment() const { return contentOffsetAdjustment_; }
    const TimelineLoadStatuses& loadStatuses() const { return loadStatuses_; }

    // Layer y of an axis position, and the position at a layer y.
    double yForPosition(double position) const { return position * scale_ - contentOffsetAdjustment_; }
    double positionForY(double y) const { return (y + contentOffsetAdjustment_) / scale_; }

    void drawInContext(gfx::Context& context) override;
    bool drawsContent() const override { return !pieces_; }

    // What the drawing is made of, for the tests: texts with their rectangles and alphas, in drawing order.
    struct DrawnText {
        std::string text;
        gfx::Rect rect;
        double alpha;
        double textX = 0;  // where a header's text begins
    };
    struct Recording {
        std::vector<DrawnText> headers, labels;
        std::vector<gfx::Rect> ticks;
        std::vector<std::pair<gfx::Rect, bool>> bands;  // rectangle, dark (past)
        std::vector<gfx::Rect> lines;                   // the month rule's vertical lines
        std::vector<gfx::Rect> loadMarks;               // the dashed lines (zero width)
        std::vector<gfx::Rect> dashes;                  // their dashes, 2 points wide
    };
    // When set, every draw also records what it draws.
    void setRecording(Recording* recording) { recording_ = recording; }

    // One section drawn in layer coordinates: [top, bottom) with the section's start date.
    void drawSection(gfx::Context& context, double top, double bottom, base::Date start, int sectionType,
                     double alpha, double rulerBackgroundAlpha);
    // The y of a header whose section spans [top, bottom).
    double headerY(double top, double bottom) const;
    static std::string headerText(base::Date date, int sectionType);
    // The dashes of a line 2 points wide from `from` to `to` (either way) at x, 5 points on and 40 off,
    // starting `phase` points into that pattern: what stroking the dashed line covers.
    static std::vector<gfx::Rect> dashesAlong(double x, double from, double to, double phase);

private:
    struct Pieces;
    class Canvas;
    // A section on screen: from its upper boundary `top` down to `bottom`, starting at `start`.
    struct Section {
        double top, bottom;
        base::Date start;
    };
    std::vector<Section> sectionsOnScreen(int sectionType) const;
    void layOutPieces();
    void drawHeadersAndRulers(Canvas& canvas, int sectionType, double alpha, double rulerBackgroundAlpha);
    void drawSection(Canvas& canvas, double top, double bottom, base::Date start, int sectionType,
                     double alpha, double rulerBackgroundAlpha);
    void drawHeader(Canvas& canvas, double top, double bottom, int sectionType, double alpha);
    void drawRulerBackground(Canvas& canvas, double top, double bottom, double alpha);
    void drawRulerContent(Canvas& canvas, double top, double bottom, base::Date start, int sectionType,
                          double alpha);
    void drawRulerCompress1(Canvas& canvas, const gfx::Rect& rect, const base::DateComponents& start,
                            int sectionType, double alpha);
    void drawRulerCompress2(Canvas& canvas, const gfx::Rect& rect, const base::DateComponents& start,
                            double alpha);
    void drawLoadStatus(Canvas& canvas);
    void drawLabel(Canvas& canvas, const std::string& text, const gfx::Rect& rect, double alpha);
    void drawTick(Canvas& canvas, const gfx::Rect& column, double y, double alpha);

    double scale_ = 0.01;
    double contentOffsetAdjustment_ = 0;
    TimelineLoadStatuses loadStatuses_;
    gfx::EdgeInsets contentInset_;
    gfx::Rect headerObstacle_ = gfx::Rect::null();
    double width_ = 0, height_ = 0;  // bounds while drawing
    Recording* recording_ = nullptr;
    std::unique_ptr<Pieces> pieces_;
};

}  // namespace murvel
