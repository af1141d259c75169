/*
 * Turns a mail record into an HTML page and shows a rendered picture of it. Configuring takes the
 * card's picture if there is one, else a text body already in the record, else the disk cache, and
 * last a backend request. Each body goes through queueRenderingof, which cleans it and hands it to
 * the shared renderer; pictureArrived then stores the picture in the card and shows it if that
 * card is still current. Failures end in showText. The lookup, request and rendering callbacks
 * work on the view's own state, so a change to cacheKey_, card_ or dentRetriever_ affects them.
 */
#include "ViewControllers/feed/FeedContentAreaMailView.h"

#include <algorithm>
#include <string_view>

#include "Vello/AnswerDelivery.h"
#include "Vello/JSONVelloRetriever.h"
#include "ViewControllers/viewers/MailMessageParser.h"
#include "ViewControllers/viewers/WebViewRenderer.h"
#include "base/DispatchQueue.h"
#include "base/SharedSelf.h"
#include "gfx/Image.h"
#include "model/BackendCommands.h"
#include "services/PersistentDataCacheManager.h"
#include "ui/MurvelActivityIndicator.h"
#include "views/ImageView.h"
#include "views/Label.h"

namespace murvel {

namespace {

// Returns a reference to the one slot, so the getter and the setter below work on the same
// renderer.
std::shared_ptr<WebViewRenderer>& mailRenderer() {
    static std::shared_ptr<WebViewRenderer> renderer;
    return renderer;
}

// Only A to Z change. The bytes of multi-byte UTF-8 characters pass through as they are, and the
// locale plays no part.
char mailLowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

// Whether `text` holds `word` at `at`, letters compared without case (`word` is lower case).
bool mailHoldsAt(std::string_view text, std::size_t at, std::string_view word) {
    // The first test must stay ahead of the subtraction: past the end, the unsigned difference
    // would wrap round to a huge number.
    if (at > text.size() || text.size() - at < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i) {
        if (mailLowerAscii(text[at + i]) != word[i]) return false;
    }
    return true;
}

// The first place of `word` (lower case) in text[from, to), letters compared without case; npos when none.
std::size_t mailFindFolded(std::string_view text, std::string_view word, std::size_t from,
                           std::size_t to = std::string_view::npos) {
    to = std::min(to, text.size());
    // The whole word has to fit before `to`: with `to` at 10 and a word of 6 letters, the last
    // place tried is 4.
    for (std::size_t at = from; at < to && to - at >= word.size(); ++at) {
        if (mailHoldsAt(text, at, word)) return at;
    }
    return std::string_view::npos;
}

bool mailIsSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}
bool mailIsQuote(char c) {
    return c == '"' || c == '\'';
}

// The value of a hex digit, or -1 for any other character, which ends the digit loop in
// mailReadColour.
int mailHexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads the colour value of a "bgcolor" attribute or a "background-color" declaration whose name ends at
// `at`. Answers where the examined text ends, and whether the value is a six-digit near-white colour.
std::pair<std::size_t, bool> mailReadColour(std::string_view text, std::size_t at, char separator,
                                            bool quoted) {
    while (at < text.size() && mailIsSpace(text[at])) ++at;
    if (at >= text.size() || text[at] != separator) return {at, false};
    ++at;
    while (at < text.size() && mailIsSpace(text[at])) ++at;
    // Quotes and the "#" are optional, and a quote is accepted only for the attribute form. A
    // declaration's value is followed by other style text, so a quote there may close the whole
    // style attribute and must stay.
    if (quoted && at < text.size() && mailIsQuote(text[at])) ++at;
    if (at < text.size() && text[at] == '#') ++at;
    int digits[6];
    int count = 0;
    while (count < 6 && at < text.size() && mailHexDigit(text[at]) >= 0)
        digits[count++] = mailHexDigit(text[at++]);
    if (quoted && at < text.size() && mailIsQuote(text[at])) ++at;
    // Each pair of digits must reach 240: "f5f5f5" is 245 three times and passes, while "ffffe0"
    // ends in 224 and fails. "fff" stops at three digits, so it does not count as near-white here.
    bool nearWhite = count == 6;
    for (int i = 0; nearWhite && i < 6; i += 2) nearWhite = digits[i] * 16 + digits[i + 1] >= 240;
    return {at, nearWhite};
}

std::string mailEscaped(std::string_view text) {
    return MailMessageParser::encodeHtmlString(text);
}

}  // namespace

FeedContentAreaMailView::FeedContentAreaMailView(const gfx::Rect& frame) : FeedContentAreaView(frame) {
    auto b = bounds();
    activityIndicator_ = MurvelActivityIndicator::create({b.midX() - 20, b.midY() - 20, 40, 40});
    addSubview(activityIndicator_);
    mainImage_ = std::make_shared<views::ImageView>(b);
    mainImage_->setAutoresizingMask(views::Autoresizing::FlexibleWidth | views::Autoresizing::FlexibleHeight);
    addSubview(mainImage_);
}

FeedContentAreaMailView::~FeedContentAreaMailView() = default;

std::shared_ptr<WebViewRenderer> FeedContentAreaMailView::sharedRenderer() {
    // Also covers a renderer that was set to null: the next call makes a new one.
    if (!mailRenderer()) mailRenderer() = std::make_shared<WebViewRenderer>();
    return mailRenderer();
}

void FeedContentAreaMailView::setSharedRenderer(std::shared_ptr<WebViewRenderer> renderer) {
    mailRenderer() = std::move(renderer);
}

double FeedContentAreaMailView::heightForData(const FeedItemData::Ptr& card, FeedFlow, double cellWidth) {
    auto size = card ? card->pictureSize() : std::nullopt;
    return size ? feedPictureHeight(*size, cellWidth) : kHeightWithoutPicture;
}

void FeedContentAreaMailView::configureContentArea(const FeedItemData::Ptr& card, SizeChange onSizeChange) {
    FeedContentAreaView::configureContentArea(card, std::move(onSizeChange));
    // Clears what an earlier card left. showsText() reads summaryLabel_, so it answers false again
    // until showText runs for this card.
    mainImage_->setImage(nullptr);
    syntheticTitle_.reset();
    if (summaryLabel_) {
        summaryLabel_->removeFromSuperview();
        summaryLabel_ = nullptr;
    }
    const DentPtr dent = card ? card->dent : nullptr;
    if (auto text = dent ? dent->textData() : std::nullopt) {
        std::string_view bytes = text->view();
        // The compressed title is the first line of the text. Without a newline, find gives npos
        // and the whole text is taken; a carriage return before the newline is dropped.
        std::string_view line = bytes.substr(0, bytes.find('\n'));
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        syntheticTitle_ = std::string(line);
    }
    if (card && card->image) {
        mainImage_->setImage(card->image);
        stopIndicator();
        return;
    }
    if (!dent) return;
    auto renderer = sharedRenderer();
    // A card made without a width keeps the renderer's width (no picture is narrower than its margins).
    if (fullSizeWidth_ > 10) renderer->configureImageWidth(fullSizeWidth_);
    renderer->configureMimeType("text/html");
    // Content already downloaded is used only when it is a body the page can show as it stands; a whole
    // message (MIME) is prepared by the backend like any other.
    auto type = dent->dentContentType();
    // rfind from position 0 can match only at the start, which makes it a prefix test:
    // "text/plain" passes, "message/rfc822" goes to loadDent.
    if (dent->contentData() && type && type->rfind("text/", 0) == 0) {
        auto body = *type == "text/html" ? *dent->contentData()
                                         : encloseInHtml(addMurvelHeaderToTextData(*dent->contentData()));
        queueRenderingof(body, card, onSizeChange_);
    } else {
        loadDent(dent);
    }
}

void FeedContentAreaMailView::loadDent(const DentPtr& dent) {
    base::Value id = dent ? dent->dentId() : base::Value();
    if (id.isNull()) {
        showText();
        return;
    }
    const base::String* text = id.getString();
    // A text id and a numeric one both become text, which serves as the key on disk and in the
    // backend query.
    cacheKey_ = text ? std::string(*text) : std::to_string(id.intValue());
    auto self = base::strongSelf(this);
    auto card = card_;
    // The lookup holds the area until it answers: the picture still goes into the card.
    PersistentDataCacheManager::getSingletonInstance().findDentDataForMail(
        cacheKey_, [self, card, key = cacheKey_](const std::optional<base::Data>& data) {
            if (data) {
                self->queueRenderingof(*data, card, self->onSizeChange_);
                return;
            }
            // Nothing kept: ask the backend for the prepared body.
            self->dentRetriever_.observation.cancel();
            // The earlier observation is cancelled before its request is replaced, so a late
            // answer for another mail is not taken for this one's.
            self->dentRetriever_.request = BackendCommands::queryRawDent(key);
            if (!self->dentRetriever_.request) {
                self->showText();
                return;
            }
            // Parsed and prepared on the request's queue; kept and shown on the main queue.
            self->dentRetriever_.observation =
                deliverOnMain(self->dentRetriever_.request, self, &FeedContentAreaMailView::dentRetriever_,
                              parseOff([](const JSONVelloRetriever& r) {
                                  auto answer = r.response();
                                  return answer ? preparedBodyOfAnswer(*answer) : std::nullopt;
                              }),
                              &FeedContentAreaMailView::bodyArrived);
            // Started only once the observation is in place, so the answer cannot come before
            // there is a listener.
            self->dentRetriever_.request->fetch();
        });
}

std::optional<base::Data> FeedContentAreaMailView::preparedBodyOfAnswer(const base::Value& answer) {
    const base::Dictionary* record = answer.getDictionary();
    // Of a list only the first item is read. An empty list, or a first item that is no dictionary,
    // leaves no record, and the card falls back to its text.
    if (const base::Array* list = answer.getArray(); list && !list->empty())
        record = (*list)[0].getDictionary();
    if (!record) return std::nullopt;
    auto dent = Dent::withDictionary(*record);
    // A record without text still counts as an answer: it gives an empty body, not a failure.
    base::Data text = dent->textData().value_or(base::Data());
    std::string type = dent->contentType().value_or("");
    // Media types ignore case, so "TEXT/HTML" is taken as HTML too.
    std::transform(type.begin(), type.end(), type.begin(), mailLowerAscii);
    if (type == "text/html") return text;
    return encloseInHtml(addMurvelHeaderToTextData(text));
}

void FeedContentAreaMailView::bodyArrived(const std::optional<base::Data>& body) {
    dentRetriever_.observation.cancel();
    dentRetriever_.request = nullptr;
    if (!body) {
        // The request failed or held no record: the card shows its text.
        showText();
        return;
    }
    PersistentDataCacheManager::getSingletonInstance().cacheDentData(*body, cacheKey_);
    queueRenderingof(*body, card_, onSizeChange_);
}

void FeedContentAreaMailView::queueRenderingof(const base::Data& body, const FeedItemData::Ptr& card,
                                               const SizeChange&) {
    // Cached, fetched and local bodies all pass here, so they get the same clean-ups whatever
    // their source.
    base::Data page = removeSubjectAndDateFromHtmlData(removeBackgroundColorFromHtmlData(body));
    auto self = base::strongSelf(this);
    // The job holds the area until the picture arrives.
    sharedRenderer()->addRenderRequest(
        std::move(page), card,
        [self, card](const base::Data&, const std::any&, std::shared_ptr<gfx::Image> image) {
            self->pictureArrived(card, std::move(image));
        });
}

void FeedContentAreaMailView::pictureArrived(const FeedItemData::Ptr& card,
                                             std::shared_ptr<gfx::Image> picture) {
    if (picture && card) {
        // Stored before the check against card_, so the rendering is not lost when the area has
        // moved on: configuring that card again finds the picture and skips the fetch.
        card->image = picture;
        card->picturesChanged();
    }
    if (card != card_) return;
    if (!picture) {
        // The page failed to render or stalled.
        showText();
        return;
    }
    // The picture starts invisible and fades in. The indicator stops only when the fade ends, so
    // the area is not blank in between. The animation holds the area weakly, which may go away
    // during the fade.
    mainImage_->setAlpha(0);
    mainImage_->setImage(picture);
    auto weak = base::weakSelf(this);
    views::View::animate(
        kFadeDuration,
        [weak] {
            if (auto self = weak.lock()) self->mainImage_->setAlpha(1);
        },
        [weak](bool) {
            if (auto self = weak.lock()) self->stopIndicator();
        });
}

void FeedContentAreaMailView::showText() {
    stopIndicator();
    // A label already there is kept, so a repeated failure for the same card does not add a second
    // one.
    if (!summaryLabel_) showSummary(false);
    layoutSubviewsForFlowType(flowType_);
}

void FeedContentAreaMailView::stopIndicator() {
    activityIndicator_->stopAnimating();
}

void FeedContentAreaMailView::layoutSubviewsForFlowType(FeedFlow flowType) {
    FeedContentAreaView::layoutSubviewsForFlowType(flowType);
    bool small = flowType == FeedFlow::Grid || flowType == FeedFlow::Compressed;
    // The grid fills its cell and lets the picture run over the edges, so it has to clip. The
    // other modes fit the whole picture inside.
    mainImage_->setContentMode(flowType == FeedFlow::Grid ? views::ContentMode::ScaleAspectFill
                                                          : views::ContentMode::ScaleAspectFit);
    mainImage_->setClipsToBounds(flowType == FeedFlow::Grid);
    double side = small ? 25 : 40;
    auto b = bounds();
    activityIndicator_->setFrame({b.midX() - side / 2, b.midY() - side / 2, side, side});
}

// --- Body transformations ---

base::Data FeedContentAreaMailView::removeBackgroundColorFromHtmlData(const base::Data& html) {
    std::string_view text = html.view();
    std::string out;
    // The end of the last part cut out, which is also the first byte not copied yet. Text is
    // copied only when a cut is made.
    std::size_t written = 0;
    for (std::size_t at = 0; at < text.size();) {
        bool attribute = mailHoldsAt(text, at, "bgcolor");
        bool declaration = !attribute && mailHoldsAt(text, at, "background-color");
        if (!attribute && !declaration) {
            ++at;
            continue;
        }
        // 7 and 16 are the lengths of "bgcolor" and "background-color"; they must change with the
        // names.
        std::size_t nameEnd = at + (attribute ? 7 : 16);
        auto [end, nearWhite] = mailReadColour(text, nameEnd, attribute ? '=' : ':', attribute);
        // The cut runs from the name to the end of the value, closing quote included. In td
        // bgcolor="#FFFFFF" width="9" the spaces on both sides stay. Other colours are left in
        // place.
        if (nearWhite) {
            out.append(text.substr(written, at - written));
            written = end;
        }
        at = std::max(end, nameEnd);
    }
    // A cut ends after its name, so it can never leave `written` at 0. Zero means nothing was
    // removed, and the page is returned without a copy.
    if (written == 0) return html;
    out.append(text.substr(written));
    return base::Data::adopting(std::move(out));
}

base::Data FeedContentAreaMailView::removeSubjectAndDateFromHtmlData(const base::Data& html) {
    constexpr std::string_view open = "<x-murvel-headers>", close = "</x-murvel-headers>", rowEnd = "</div>";
    std::string_view text = html.view();
    std::size_t start = mailFindFolded(text, open, 0);
    if (start == std::string_view::npos) return html;
    std::size_t blockStart = start + open.size();
    std::size_t blockEnd = mailFindFolded(text, close, blockStart);
    // A header block that is never closed is scanned to the end of the page.
    std::size_t scanEnd = blockEnd == std::string_view::npos ? text.size() : blockEnd;

    std::string out(text.substr(0, blockStart));
    out += "<div style=\"font-size: 90%\">";
    std::size_t pending = blockStart;  // the first byte not written yet
    for (std::size_t at = blockStart; at < scanEnd;) {
        if (mailHoldsAt(text, at, "<div><b>subject:</b>") || mailHoldsAt(text, at, "<div><b>date:</b>")) {
            // The row's end is sought inside the block only, so a row without its closing tag is
            // left alone and the cut cannot reach into the mail's text.
            std::size_t end = mailFindFolded(text, rowEnd, at, scanEnd);
            if (end != std::string_view::npos) {
                // Copies what lies between the last cut and this row, then moves both positions
                // past the row. For two rows in succession the second copy is empty.
                out.append(text.substr(pending, at - pending));
                pending = at = end + rowEnd.size();
                continue;
            }
        }
        ++at;
    }
    if (blockEnd != std::string_view::npos) out += "<br/></div>";
    out.append(text.substr(pending));
    return base::Data::adopting(std::move(out));
}

base::Data FeedContentAreaMailView::addMurvelHeaderToTextData(const base::Data& data) {
    std::string_view text = data.view();
    std::string out = "<x-murvel-headers>";
    std::size_t at = 0;
    // Header lines until the empty line. A line that begins with a space or a tab continues the one before
    // (a folded header). A line without a colon is no header: the text begins there.
    while (at < text.size() && !mailHoldsAt(text, at, "\r\n")) {
        std::string line;
        std::size_t next = at;
        while (true) {
            std::size_t end = text.find("\r\n", next);
            // The last line may lack its line break. Moving `next` to the end lets its row be
            // written and then stops the outer loop.
            if (end == std::string_view::npos) {
                line.append(text.substr(next));
                next = text.size();
                break;
            }
            // The line break is dropped and the leading space or tab kept: "Subject: Hello"
            // followed by " world" becomes one row, "Subject: Hello world".
            line.append(text.substr(next, end - next));
            next = end + 2;
            if (next >= text.size() || (text[next] != ' ' && text[next] != '\t')) break;
        }
        std::size_t colon = line.find(':');
        // `at` still points to the start of this line, so the line is not lost but opens the text
        // below.
        if (colon == std::string::npos) break;
        // Name and value are escaped separately, so the tags added here are the only markup in the
        // row. The colon belongs to the bold part.
        out += "<div><b>" + mailEscaped(std::string_view(line).substr(0, colon + 1)) + "</b>" +
               mailEscaped(std::string_view(line).substr(colon + 1)) + "</div>";
        at = next;
    }
    out += "</x-murvel-headers>";
    // After headers that end in an empty line, the rest still begins with that line's break, which
    // encloseInHtml turns into a gap above the text.
    out += mailEscaped(text.substr(at));
    return base::Data::adopting(std::move(out));
}

// Escapes nothing itself: the input must already be markup, as addMurvelHeaderToTextData returns
// it. Only a carriage return with a newline counts as a line end.
base::Data FeedContentAreaMailView::encloseInHtml(const base::Data& data) {
    std::string_view text = data.view();
    std::string out = "<html><head></head><body>";
    out.reserve(text.size() + 64);
    for (std::size_t at = 0; at < text.size();) {
        std::size_t end = text.find("\r\n", at);
        if (end == std::string_view::npos) {
            out.append(text.substr(at));
            break;
        }
        out.append(text.substr(at, end - at));
        // HTML parsers read a closing br tag as a line break, so "a" and "b" on two lines come out
        // as a, break, b, and the break added at the end.
        out += "</br>\r\n";
        at = end + 2;
    }
    out += "</br></body></html>";
    return base::Data::adopting(std::move(out));
}

}  // namespace murvel
