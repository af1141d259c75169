// The names on the map: cities (larger ones first, smaller ones as the map zooms in) and countries set where
// they fit beside the annotations, each a layer drawn once and moved with the map, a few new ones a frame.
#include "views/MapView.h"

#include <algorithm>
#include <cmath>

#include "base/SharedSelf.h"
#include "views/DisplayLink.h"
#include "views/MapViewShared.h"
#include "views/Transaction.h"

namespace views {

using mapview::kTileSize;
using mapview::onPixels;

void MapView::setShowsLabels(bool shows) {
    if (shows == showsLabels_) return;
    showsLabels_ = shows;
    updateMapLayers();
}

std::vector<gfx::Rect> MapView::shownLabelFrames() const {
    std::vector<gfx::Rect> frames;
    for (const auto* layer : shownLabels_) frames.push_back({layer->position(), layer->bounds().size});
    return frames;
}

void MapView::replaceLabels() {
    if (!tilePlane_ || bounds().isEmpty()) return;
    Transaction::begin();
    Transaction::setDisableActions(true);
    placeLabels(labelsPlaced_);
    Transaction::commit();
}

void MapView::labelFrame() {
    bool made = labelBudget_ < LabelsPerFrame;
    labelBudget_ = LabelsPerFrame;
    // While the map zooms its names move with it as they were; the names owed come with its placement at
    // rest.
    if (labelsOwed_ > 0 && (!moving_ || worldWidth_ == labelsWidth_)) {
        replaceLabels();
        return;
    }
    if (labelsOwed_ == 0 && !made && labelLink_) labelLink_->setPaused(true);
}

void MapView::placeLabels(bool showsLabels) {
    ++layerUse_;
    // The names come from the world data. A map shown before it has been read shows none meanwhile rather
    // than wait for it (the first map of the process shows at once and answers its first drag), and places
    // them once the data is there.
    const MapData* world = showsLabels ? MapData::sharedIfRead() : nullptr;
    if (showsLabels && !world && !awaitingMapData_) {
        awaitingMapData_ = true;
        auto weak = base::weakSelf(this);
        MapData::readInBackground([weak] {
            if (auto map = weak.lock()) {
                map->awaitingMapData_ = false;
                map->updateMapLayers();
            }
        });
    }
    showsLabels = showsLabels && world;
    labelsPlaced_ = showsLabels;
    labelsOwed_ = 0;
    std::vector<LabelLayer*> shown;
    if (showsLabels) {
        const auto& data = *world;
        gfx::Rect bounds = this->bounds();
        auto& taken = takenLabelRects_;
        taken.clear();
        // Names go where no annotation is drawn, so that a marker never hides one: a city's name moves to the
        // other side of its point, or is left out. An annotation's picture may reach past its bounds.
        for (const auto& annotation : annotations_) {
            auto found = views_.find(annotation.get());
            if (found == views_.end() || found->second->isHidden() || found->second->alpha() < 0.01) continue;
            const View& marker = *found->second;
            gfx::Point origin{marker.center().x - marker.bounds().width() / 2,
                              marker.center().y - marker.bounds().height() / 2};
            gfx::Rect drawn{origin, marker.bounds().size};
            for (const auto& part : marker.subviews())
                if (!part->isHidden()) drawn = drawn.unionWith(part->frame().offsetBy(origin.x, origin.y));
            taken.push_back(drawn);
        }
        auto fits = [&](const gfx::Rect& r) {
            if (r.minX() < 2 || r.minY() < 2 || r.maxX() > bounds.width() - 2 ||
                r.maxY() > bounds.height() - 2)
                return false;
            for (const auto& other : taken)
                if (r.insetBy(-4, -2).intersects(other)) return false;
            return true;
        };
        if (labelTexts_.size() > 2000) labelTexts_.clear();
        // Keys: what is shown (city or country), its index, the font, and for a city the side of its name.
        auto textFor = [&](std::uint64_t key, const std::string& name, const gfx::Font& font,
                           gfx::Color colour) -> const LabelText& {
            auto& slot = labelTexts_[key];
            if (!slot.text) {
                slot.text = std::make_shared<gfx::TextLayout>(name, font, colour);
            }
            return slot;
        };
        // Shows the label `key`: its layer made when new, moved to `at` (the layer's top left). Past this
        // frame's budget a new one is owed: its place stays taken, and a coming frame makes it.
        auto show = [&](std::uint64_t key, const LabelText& text, gfx::Point unit, gfx::Point at,
                        gfx::Rect frame, gfx::Point textOrigin, std::optional<gfx::Point> dot) {
            auto found = labelLayers_.find(key);
            if (found == labelLayers_.end() && labelBudget_ <= 0) {
                ++labelsOwed_;
                return;
            }
            auto& layer = labelLayers_[key];
            if (!layer) {
                --labelBudget_;
                layer = std::make_shared<LabelLayer>();
                layer->setAnchorPoint({0, 0});
                layer->text = text;
                layer->textOrigin = textOrigin;
                layer->dot = dot;
                layer->unit = unit;
                layer->anchor = {at.x - frame.x(), at.y - frame.y()};
                layer->setBounds({{0, 0}, frame.size});
                labelPlane_->addSublayer(layer);
            }
            layer->use = layerUse_;
            layer->setHidden(false);
            layer->setPosition(onPixels(frame.origin));
            shown.push_back(layer.get());
        };
        auto onScreen = [&](gfx::Point unit) { return pointForUnit(unit); };
        double zoom = std::log2(worldWidth_ / kTileSize);
        // Cities: the larger ones first; smaller ones as the map zooms in.
        double minimumPopulation = zoom < 1.5   ? 5e6
                                   : zoom < 2.5 ? 2e6
                                   : zoom < 3.5 ? 8e5
                                   : zoom < 4.5 ? 3e5
                                   : zoom < 6   ? 1e5
                                                : 0;
        int drawn = 0;
        const int limit = zoom < 3 ? 14 : 40;
        bool smallCities = zoom < 6;
        gfx::Font cityFont = gfx::Font::systemFont(smallCities ? 11 : 13);
        gfx::Color labelColour = mapColor(MapData::palette.label);
        const auto& cities = data.cities();
        for (std::size_t i = 0; i < cities.size(); ++i) {
            const auto& city = cities[i];
            if (city.population < minimumPopulation || drawn >= limit) break;
            gfx::Point p = onScreen(city.unit);
            if (p.x < 0 || p.y < 0 || p.x > bounds.width() || p.y > bounds.height()) continue;
            std::uint64_t key = (std::uint64_t(i) << 4) | (smallCities ? 2 : 0);
            const auto& text = textFor(key, city.name, cityFont, labelColour);
            gfx::Size size = text.text->size();
            bool right = true;
            gfx::Rect label{p.x + 5, p.y - size.height / 2, size.width, size.height};
            if (!fits(label)) {
                right = false;
                label = {p.x - 5 - size.width, p.y - size.height / 2, size.width, size.height};
                if (!fits(label)) continue;
            }
            taken.push_back(label);
            taken.push_back({p.x - 3, p.y - 3, 6, 6});
            // The layer holds the dot (7 points) and the name with its rim (a point round), laid out from the
            // city's point so that its size stays the same wherever the map stands.
            double above = std::max(3.5, size.height / 2 + 1);
            double left = right ? 3.5 : 5 + size.width + 1,
                   across = right ? 3.5 + 5 + size.width + 1 : left + 3.5;
            gfx::Rect frame{p.x - left, p.y - above, across, 2 * above};
            show(key | (right ? 1 : 0), text, city.unit, p, frame,
                 {right ? left + 5 : 1, above - size.height / 2}, gfx::Point{left, above});
            ++drawn;
        }
        // Countries, while the map is not too close: names at their label points, larger countries first.
        if (zoom < 6.5) {
            bool small = zoom < 2;
            gfx::Font countryFont = gfx::Font::boldSystemFont(small ? 9 : 11);
            gfx::Color countryColour = mapColor(MapData::palette.countryLabel);
            double minimumArea = zoom < 1 ? 400 : zoom < 2 ? 120 : zoom < 3 ? 25 : zoom < 4 ? 4 : 0;
            const auto& countries = data.countries();
            for (std::size_t i = 0; i < countries.size(); ++i) {
                const auto& country = countries[i];
                if (country.area < minimumArea) break;
                gfx::Point p = onScreen(country.labelUnit);
                // A name centred on a point off the view does not fit it: no text is set for it.
                if (p.x < 0 || p.y < 0 || p.x > bounds.width() || p.y > bounds.height()) continue;
                std::uint64_t key = (std::uint64_t(i) << 4) | 8 | (small ? 2 : 0);
                const auto& text = textFor(key, country.name, countryFont, countryColour);
                gfx::Size size = text.text->size();
                gfx::Rect label{p.x - size.width / 2, p.y - size.height / 2, size.width, size.height};
                if (!fits(label)) continue;
                taken.push_back(label);
                show(key, text, country.labelUnit, p,
                     {label.x() - 1, label.y() - 1, size.width + 2, size.height + 2}, {1, 1}, std::nullopt);
            }
        }
    }
    for (auto* layer : shownLabels_)
        if (layer->use != layerUse_) layer->setHidden(true);
    shownLabels_ = std::move(shown);
    // The next frame gives a new budget and makes the names owed.
    if (labelsOwed_ > 0 || labelBudget_ < LabelsPerFrame) {
        if (!labelLink_) {
            auto weak = base::weakSelf(this);
            labelLink_ = DisplayLink::create([weak](DisplayLink&) {
                if (auto map = weak.lock()) map->labelFrame();
            });
            labelLink_->start();
        }
        labelLink_->setPaused(false);
    }
    // Names not shown for a while go.
    constexpr std::size_t kLabelLimit = 400;
    if (labelLayers_.size() > kLabelLimit) {
        std::vector<std::pair<unsigned long, std::uint64_t>> idle;
        for (auto& [key, layer] : labelLayers_)
            if (layer->use != layerUse_) idle.emplace_back(layer->use, key);
        std::sort(idle.begin(), idle.end());
        for (std::size_t i = 0; i < idle.size() && labelLayers_.size() > kLabelLimit / 2; ++i) {
            auto found = labelLayers_.find(idle[i].second);
            found->second->removeFromSuperlayer();
            labelLayers_.erase(found);
        }
    }
}

}  // namespace views
