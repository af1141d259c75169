// window_bench [--rounds N] [--scale S] [--binary PATH] [--only timeline|places]
//
// Frame pacing in the application's real window: `murvel --window` at 390 x 844 points and scale 3 (S) in a
// private X server (Xvfb), against the local backend with its sample archive, driven through XTEST. Figures
// come from the window host's own frame log (MURVEL_FRAME_LOG): the time each frame was shown and the time
// of each input event.
//   - Drag: the feed is dragged for 2 seconds (120 pointer moves), N times, alternately up and down; the
//     intervals between the frames shown while the finger is down: median, 99th percentile, largest, and
//     how many exceed 33 ms (and how many of those fall among the first three intervals of a drag, where the
//     views that appear with a scroll are made, and how many the host spent waiting for the finger's next
//     move); then, for each interval over 25 ms, where the host says the time went (its frame log's "slow"
//     line).
//   - Burger: once the feed shows its cards, the burger is clicked N times (and the menu closed again by a
//     tap on the front); the time from the click's release to the first frame that redraws at least half the
//     window (the content sliding away): median and largest; and the longest frame interval of each slide.
//     The first click is the menu's first opening: run the bench several times to see it more than once.
//   - Views: each primary view opened by its bottom bar item or its link: from its first frame to the last
//   before it rests (the
//     topics' force layout among them), then the processor time the application takes over 10 s at rest
//     there, in per cent of a core (a window at rest should take next to none). Last, the same for the tag
//     editor of a record selected in the feed.
//   - Years: the timeline's sub-menu jumps to years: frame intervals over 33 ms (with the host's account of
//     each) and the largest, and the time from the tap to the last frame before the window rests (the discs
//     settled).
//   - Zooms: the timeline pinched (Ctrl + wheel, three notches out and three in), the places view zoomed a
//     step (Ctrl + wheel, one notch) N times and double tapped: from the input to rest, the longest wait for
//     a frame (the first counted from the input, and also from the input's last event: a double tap is
//     one only at its second release, 80 ms after its first press), how many over 33 ms and how many of
//     those came after the
//     picture stood still (the host came round with nothing new to show: a wheel's fingers resting until
//     they lift), the longest wait while it moved (also with the first wait counted from the gesture's last
//     event, and how many waits over 33 ms there are then), and the time to rest; then, for each wait over
//     25 ms, the host's account.
// The host shows at most one frame per 1/60 s, so 16.7 ms is the shortest interval there is. Run by hand
// (about a minute); Xvfb must be installed. Pin it (taskset -c) and give the load average with the figures;
// --binary runs another build of the application (a copy kept from before a change), for A/B runs; --only
// timeline measures the Years jump and the timeline's pinches alone, --only places the places view's zoom
// steps and double taps alone (a few seconds each, for paired runs).
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "WindowSession.h"
#include "base/TemporaryFolder.h"

using namespace std::chrono_literals;

namespace {

using namespace xtest::spots;

// Where the zooms happen: the middle of the screen across, the timeline's discs and the open sea of the map.
constexpr int PinchX = 195;
constexpr int TimelinePinchY = 420;
constexpr int MapY = 450;

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    std::string one, five, fifteen;
    in >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

double median(std::vector<double> values) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The value below which `fraction` of them lie (nearest rank).
double percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t rank = static_cast<size_t>(std::ceil(fraction * static_cast<double>(values.size())));
    return values[std::clamp<size_t>(rank, 1, values.size()) - 1];
}

// The frames shown between frame log lines `from` and `to`.
std::vector<const xtest::FrameLogLine*> framesBetween(const xtest::FrameLog& log, size_t from, size_t to) {
    std::vector<const xtest::FrameLogLine*> frames;
    const auto& lines = log.lines();
    for (size_t i = from + 1; i < to && i < lines.size(); ++i)
        if (lines[i].kind == "frame") frames.push_back(&lines[i]);
    return frames;
}

// The host's account of its slow frames ("slow N ..." lines of the frame log), by frame number.
std::map<std::uint64_t, std::string> slowFrames(const std::filesystem::path& path) {
    std::map<std::uint64_t, std::string> accounts;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        unsigned long long frame = 0;
        if (std::sscanf(line.c_str(), "slow %llu", &frame) == 1) accounts[frame] = line;
    }
    return accounts;
}

// The turns the host took for a frame, from its account ("slow N ... turns T ..."); 1 when it kept none. A
// frame made in one turn was drawn as soon as the host came round; one that took several came after turns
// with nothing new to show (the picture stood still: waiting for a finger's next move, or for a finger that
// rests to lift).
int turnsOf(const std::map<std::uint64_t, std::string>& accounts, std::uint64_t frame) {
    auto it = accounts.find(frame);
    if (it == accounts.end()) return 1;
    auto turns = it->second.find(" turns ");
    return turns == std::string::npos ? 1 : std::atoi(it->second.c_str() + turns + 7);
}

// The feed's cards are on screen, not the grey shapes that stand for them while it loads: something in full
// colour (a card's icon, a face of the contacts strip) below the top bars and above the bottom bar.
bool showsCards(const xtest::Picture& picture, int scale) {
    if (picture.empty()) return false;
    for (int y = 200 * scale; y < std::min(740 * scale, picture.height); y += 2 * scale) {
        for (int x = 0; x < std::min((Width - 80) * scale, picture.width); x += 2 * scale) {
            std::uint32_t p = picture.at(x, y);
            int channels[] = {static_cast<int>(p >> 16) & 0xFF, static_cast<int>(p >> 8) & 0xFF,
                              static_cast<int>(p) & 0xFF};
            auto [low, high] = std::minmax_element(std::begin(channels), std::end(channels));
            if (*high > 160 && *high - *low > 100) return true;
        }
    }
    return false;
}

// Seconds of processor time the process (or one of its threads, "PID/task/TID") has used, user and system.
double processorSeconds(const std::string& pid) {
    std::ifstream in("/proc/" + pid + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto close = text.rfind(')');
    if (close == std::string::npos) return 0;
    std::vector<std::string> fields;
    std::string field;
    for (char c : text.substr(close + 2)) {
        if (c == ' ') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // utime and stime are fields 14 and 15 of the line, 12 and 13 after the name.
    if (fields.size() < 13) return 0;
    return (std::stod(fields[11]) + std::stod(fields[12])) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

double processorSeconds(pid_t pid) {
    return processorSeconds(std::to_string(pid));
}

// Each thread's processor time, by "name tid".
std::map<std::string, double> threadSeconds(pid_t pid) {
    std::map<std::string, double> seconds;
    std::error_code error;
    for (const auto& entry :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error)) {
        std::string tid = entry.path().filename().string();
        std::ifstream comm(entry.path() / "comm");
        std::string name;
        std::getline(comm, name);
        seconds[name + " " + tid] = processorSeconds(std::to_string(pid) + "/task/" + tid);
    }
    return seconds;
}

// Once the frame log has not grown for `still` (animations that settle end in frames, not in input): the
// index of the last frame line, or npos when none came after `from`.
size_t lastFrameOnceStill(xtest::FrameLog& log, size_t from, std::chrono::milliseconds still) {
    size_t seen = log.lines().size();
    for (int waits = 0; waits < 120; ++waits) {
        std::this_thread::sleep_for(still);
        size_t now = log.lines().size();
        if (now == seen) break;
        seen = now;
    }
    const auto& lines = log.lines();
    for (size_t i = lines.size(); i-- > from + 1;)
        if (lines[i].kind == "frame") return i;
    return std::string::npos;
}

// With WINDOW_BENCH_PICTURES=DIR set, keeps what the window shows now as DIR/<name>.ppm (to see what a figure
// was taken of).
void keepPicture(xtest::WindowSession& session, const std::string& name) {
    const char* folder = std::getenv("WINDOW_BENCH_PICTURES");
    if (!folder) return;
    auto picture = session.display().capture();
    std::ofstream out(std::filesystem::path(folder) / (name + ".ppm"), std::ios::binary);
    out << "P6\n" << picture.width << " " << picture.height << "\n255\n";
    for (auto pixel : picture.pixels) {
        char rgb[3] = {char((pixel >> 16) & 0xff), char((pixel >> 8) & 0xff), char(pixel & 0xff)};
        out.write(rgb, 3);
    }
}

int fail(const char* what, xtest::WindowSession& session) {
    std::fprintf(stderr, "window_bench: %s\nThe application said:\n%s\nThe end of its frame log:\n%s", what,
                 session.errors().c_str(), session.frameLogTail(30).c_str());
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = 5;
    int scale = 3;
    bool timelineOnly = false, placesOnly = false;
    std::filesystem::path binary = MURVEL_APP_BINARY;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (!std::strcmp(argv[i], "--binary")) binary = argv[i + 1];
        if (!std::strcmp(argv[i], "--rounds")) rounds = std::max(1, std::atoi(argv[i + 1]));
        if (!std::strcmp(argv[i], "--scale")) scale = std::clamp(std::atoi(argv[i + 1]), 1, 4);
        if (!std::strcmp(argv[i], "--only")) {
            timelineOnly = !std::strcmp(argv[i + 1], "timeline");
            placesOnly = !std::strcmp(argv[i + 1], "places");
        }
    }
    base::TemporaryFolder scratch("murvel-window-bench");
    const std::filesystem::path& folder = scratch.path();
    int status = 0;
    {
        xtest::WindowSession::Options options;
        options.binary = binary;
        options.sourceDir = MURVEL_SOURCE_DIR;
        options.folder = folder;
        options.width = Width;
        options.height = Height;
        options.scale = scale;
        // The first-use hints are behind this person: nothing covers the feed.
        options.preferences = R"("ApplicationHintsDone": {"LongPressHint": "done", "PinchZoomHint": "done",
            "RangeButtonHint": "done", "FilterbarHint": "done", "CategoryButtonHint": "done", "WhoIsThisHint": "done",
            "longpressstatushint": "done"})";
        std::string problem;
        auto session = xtest::WindowSession::start(options, problem);
        if (!session) {
            std::fprintf(stderr, "window_bench: no X server: %s\n", problem.c_str());
            return 1;
        }
        std::printf("window_bench: %d x %d points at scale %d, %d rounds; load average at start %s\n", Width,
                    Height, scale, rounds, loadAverage().c_str());
        auto& log = session->frameLog();
        status = [&]() -> int {
            if (!session->waitForWindow(120s)) return fail("no window", *session);
            if (session->openURL(FeedLink) != 0) return fail("the feed's link was refused", *session);
            if (!session->waitUntil([&] { return session->commandCount(FeedQuery) > 0; }, 180s) ||
                !session->quiet(0, 180s))
                return fail("the feed did not open", *session);
            // The first click comes once the feed shows its cards, so that it times the menu's first opening
            // and not the drawing of cards still coming in.
            // (Where the sample archive's first day shows none, it goes on after a while.)
            size_t shown = 0;
            bool cards = session->waitUntil(
                [&] {
                    shown = log.lines().size();
                    return showsCards(session->display().capture(), scale);
                },
                30s);
            if (!cards)
                std::printf(
                    "the feed showed no cards within 30 s: the first click may meet cards still coming in\n");
            if (cards && !session->quiet(shown ? shown - 1 : 0, 180s))
                return fail("the feed did not fall quiet", *session);

            if (!timelineOnly && !placesOnly) {
                std::vector<double> latencies, slideLongest;
                const long long half = static_cast<long long>(Width) * Height * scale * scale / 2;
                for (int round = 0; round < rounds; ++round) {
                    session->tap(BurgerX, BurgerY);
                    if (!session->quiet())
                        return fail("the window did not fall quiet after the burger", *session);
                    size_t up = session->lastUpLine();
                    const auto& lines = log.lines();
                    for (size_t i = up + 1; i < lines.size(); ++i) {
                        if (lines[i].kind == "frame" && lines[i].area >= half) {
                            latencies.push_back((lines[i].time - lines[up].time) * 1000);
                            // The slide from there on: its longest wait for a frame.
                            auto slide = framesBetween(log, i - 1, lines.size());
                            double longest = 0;
                            for (size_t f = 1; f < slide.size(); ++f)
                                longest = std::max(longest, (slide[f]->time - slide[f - 1]->time) * 1000);
                            slideLongest.push_back(longest);
                            break;
                        }
                    }
                    session->tap(Width - 30, Height / 2);
                    if (!session->quiet())
                        return fail("the window did not fall quiet after closing the menu", *session);
                }

                std::vector<double> intervals;
                std::vector<std::pair<std::uint64_t, double>> longFrames;  // over 25 ms after the one before
                size_t overAtStart = 0;  // of those over 33 ms, the ones among the first three of a drag
                for (int round = 0; round < rounds; ++round) {
                    bool up = round % 2 == 0;
                    size_t before = log.lines().size();
                    session->drag(FeedX, up ? 700 : 250, up ? 250 : 700, 2000ms, 120);
                    if (!session->quiet(before))
                        return fail("the window did not fall quiet after a drag", *session);
                    size_t down = log.indexOfInput("down", log.inputs("down"));
                    auto frames = framesBetween(log, down, session->lastUpLine());
                    for (size_t i = 1; i < frames.size(); ++i) {
                        intervals.push_back((frames[i]->time - frames[i - 1]->time) * 1000);
                        if (i <= 3 && intervals.back() > 33) ++overAtStart;
                        if (intervals.back() > 25)
                            longFrames.emplace_back(frames[i]->frame, intervals.back());
                    }
                }

                if (intervals.empty() || latencies.empty()) return fail("no frames were shown", *session);
                size_t over = static_cast<size_t>(
                    std::count_if(intervals.begin(), intervals.end(), [](double d) { return d > 33; }));
                // Of those over 33 ms, the ones where the host took several turns: it had the frame's work
                // done in time and was waiting for the finger's next move (late from the X server, as on a
                // loaded machine).
                auto accounts = slowFrames(log.path());
                size_t overWaiting = 0;
                for (auto [frame, interval] : longFrames)
                    if (interval > 33 && turnsOf(accounts, frame) > 1) ++overWaiting;
                // An older build of the application keeps no account of its slow frames.
                std::string waiting =
                    accounts.empty() ? "" : ", " + std::to_string(overWaiting) + " waiting for a move";
                std::printf(
                    "drag: %zu frame intervals, median %.1f ms, p99 %.1f ms, largest %.1f ms, %zu over 33 ms "
                    "(%zu of "
                    "them among a drag's first three%s)\n",
                    intervals.size(), median(intervals), percentile(intervals, 0.99),
                    *std::max_element(intervals.begin(), intervals.end()), over, overAtStart,
                    waiting.c_str());
                for (auto [frame, interval] : longFrames) {
                    auto it = accounts.find(frame);
                    if (it != accounts.end()) std::printf("  %s\n", it->second.c_str());
                }
                std::printf("burger to first movement: median %.1f ms, largest %.1f ms (%zu clicks:",
                            median(latencies), *std::max_element(latencies.begin(), latencies.end()),
                            latencies.size());
                for (double latency : latencies) std::printf(" %.0f", latency);
                std::printf(")\n");
                std::printf("the menu's slide, longest frame interval:");
                for (double longest : slideLongest) std::printf(" %.0f", longest);
                std::printf(" ms\n");
            }

            // Each view from its first frame to rest, then 10 s at rest.
            // The bottom bar's items, and links for the views it does not hold.
            struct View {
                const char* name;
                int barX;
            };
            // From line `before` to rest, then 10 s at rest; false when the window did not fall quiet.
            auto atRest = [&](const std::string& name, size_t before) {
                if (!session->quiet(before, 180s)) return false;
                size_t last = lastFrameOnceStill(log, before, 1500ms);
                keepPicture(*session, name);
                auto frames = framesBetween(log, before, last + 1);
                double settle = frames.empty() ? 0 : (frames.back()->time - frames.front()->time);
                double cpu = processorSeconds(session->applicationPid());
                auto threads = threadSeconds(session->applicationPid());
                std::this_thread::sleep_for(10s);
                double rest = (processorSeconds(session->applicationPid()) - cpu) / 10 * 100;
                size_t drawn = framesBetween(log, last, log.lines().size()).size();
                std::printf(
                    "%s: first frame to rest %.2f s (%zu frames); at rest %.2f %% of a core over 10 s, %zu "
                    "frames",
                    name.c_str(), settle, frames.size(), rest, drawn);
                // The threads that took any of it.
                for (const auto& [thread, seconds] : threadSeconds(session->applicationPid())) {
                    double used = seconds - (threads.count(thread) ? threads[thread] : 0);
                    if (used > 0) std::printf("; %s %.2f %%", thread.c_str(), used / 10 * 100);
                }
                std::printf("\n");
                return true;
            };
            for (const View& view :
                 timelineOnly || placesOnly
                     ? std::vector<View>{}
                     : std::vector<View>{View{"timeline", 292}, View{"feed", 162}, View{"places", 227},
                                         View{"topics", 97}, View{"people", 0}, View{"tags", 0}}) {
                size_t before = log.lines().size();
                if (view.barX)
                    session->tap(view.barX, 782);
                else if (session->openURL(std::string("com.murvel.Murvel://dl/") + view.name) != 0)
                    return fail("a view's link was refused", *session);
                if (!atRest(view.name, before)) return fail("a view did not fall quiet", *session);
            }

            // The timeline's jump to years, from the view's default zoom.
            size_t before = log.lines().size();
            if (!placesOnly) {
                session->tap(292, 782);
                if (!session->quiet(before, 180s)) return fail("the timeline did not open", *session);
                lastFrameOnceStill(log, before, 1500ms);
                before = log.lines().size();
                session->tap(55, 116);
                if (!session->quiet(before, 180s))
                    return fail("the timeline did not fall quiet after the jump", *session);
                size_t last = lastFrameOnceStill(log, before, 1500ms);
                size_t up = session->lastUpLine();
                auto jump = framesBetween(log, up, last + 1);
                size_t slow = 0;
                double largest = 0;
                for (size_t f = 1; f < jump.size(); ++f) {
                    double interval = (jump[f]->time - jump[f - 1]->time) * 1000;
                    slow += interval > 33 ? 1 : 0;
                    largest = std::max(largest, interval);
                }
                std::printf(
                    "years jump: %zu frames, %zu intervals over 33 ms, largest %.1f ms, tap to rest %.2f s\n",
                    jump.size(), slow, largest, jump.empty() ? 0 : jump.back()->time - log.lines()[up].time);
                auto accounts = slowFrames(log.path());
                for (size_t f = 1; f < jump.size(); ++f) {
                    auto it = accounts.find(jump[f]->frame);
                    if ((jump[f]->time - jump[f - 1]->time) * 1000 > 33 && it != accounts.end())
                        std::printf("  %s\n", it->second.c_str());
                }
            }

            // From the first input after line `before` to rest: the waits for each frame, in ms (the first
            // from the input), and the time to the last frame; false when the window did not fall quiet.
            struct Motion {
                std::vector<double> waits;
                std::vector<std::uint64_t> frames;  // the frame each wait ended with
                double toRest = 0;
                double afterLastInput = 0;  // the first frame after the input that ended the gesture
                std::vector<std::uint64_t> slowFrames;
            };
            std::vector<std::pair<std::string, Motion>> motions;
            auto measure = [&](const std::string& name, size_t before) {
                if (!session->quiet(before, 180s)) return false;
                size_t last = lastFrameOnceStill(log, before, 1500ms);
                const auto& lines = log.lines();
                size_t first = before;
                while (first < lines.size() && lines[first].kind != "input") ++first;
                if (first == lines.size() || last == std::string::npos) return false;
                Motion motion;
                double previous = lines[first].time;
                auto frames = framesBetween(log, first, last + 1);
                for (size_t i = first; !frames.empty() && &lines[i] != frames.front(); ++i)
                    if (lines[i].kind == "input") motion.afterLastInput = lines[i].time;
                if (!frames.empty())
                    motion.afterLastInput = (frames.front()->time - motion.afterLastInput) * 1000;
                for (auto* f : frames) {
                    motion.waits.push_back((f->time - previous) * 1000);
                    motion.frames.push_back(f->frame);
                    if (motion.waits.back() > 25) motion.slowFrames.push_back(f->frame);
                    previous = f->time;
                }
                motion.toRest = previous - lines[first].time;
                motions.emplace_back(name, std::move(motion));
                return true;
            };
            auto pinch = [&](int x, int y, int notches) {
                session->display().key("Control_L", true);
                for (int i = 0; i < std::abs(notches); ++i) session->wheel(x, y, notches > 0);
                session->display().key("Control_L", false);
            };
            if (!placesOnly) {
                before = log.lines().size();
                pinch(PinchX, TimelinePinchY, -3);
                if (!measure("timeline pinch in", before))
                    return fail("the timeline did not rest after a pinch", *session);
                before = log.lines().size();
                pinch(PinchX, TimelinePinchY, 3);
                if (!measure("timeline pinch out", before))
                    return fail("the timeline did not rest after a pinch", *session);
            }

            if (!timelineOnly) {
                before = log.lines().size();
                session->tap(227, 782);
                if (!session->quiet(before, 180s)) return fail("the places did not open", *session);
                lastFrameOnceStill(log, before, 1500ms);
                keepPicture(*session, "places-before-zooms");
                for (int round = 0; round < rounds; ++round) {
                    before = log.lines().size();
                    pinch(PinchX, MapY, round % 2 ? -1 : 1);
                    if (!measure("places zoom step", before))
                        return fail("the places did not rest after a zoom step", *session);
                    keepPicture(*session, "places-zoom-step-" + std::to_string(round + 1));
                }
                for (int round = 0; round < 2; ++round) {
                    before = log.lines().size();
                    session->tap(PinchX, MapY);
                    session->tap(PinchX, MapY);
                    if (!measure("places double tap", before))
                        return fail("the places did not rest after a double tap", *session);
                    keepPicture(*session, "places-double-tap-" + std::to_string(round + 1));
                }
                if (!placesOnly) {
                    // The tag editor of the records selected in the feed (select, a card, the bar's tag
                    // button), at rest; last, as nothing here closes it.
                    auto tapToRest = [&](int x, int y) {
                        size_t from = log.lines().size();
                        session->tap(x, y);
                        if (!session->quiet(from, 180s)) return false;
                        lastFrameOnceStill(log, from, 1500ms);
                        return true;
                    };
                    if (!tapToRest(162, 782) || !tapToRest(364, 74) || !tapToRest(195, 420))
                        return fail("the feed did not fall quiet on the way to the tag editor", *session);
                    keepPicture(*session, "feed-selected");
                    before = log.lines().size();
                    session->tap(244, 782);
                    if (!atRest("tag editor", before))
                        return fail("the tag editor did not fall quiet", *session);
                }
            }

            auto zoomAccounts = slowFrames(log.path());
            for (const auto& [name, motion] : motions) {
                if (motion.waits.empty()) {
                    std::printf("%s: no frame\n", name.c_str());
                    continue;
                }
                size_t over = static_cast<size_t>(
                    std::count_if(motion.waits.begin(), motion.waits.end(), [](double w) { return w > 33; }));
                // What a person waits for: a wait that ended a stretch where the picture stood still (the
                // host came round several times with nothing new to show, as while a wheel's fingers rest
                // before they lift) is no late frame; the longest of the others is.
                size_t still = 0;
                double longestDrawing = 0;
                // The same counted from the gesture's last event (a double tap is one only at its second
                // release): the late frames of the gesture itself.
                size_t lateOnceMade = 0;
                double longestOnceMade = 0;
                for (size_t i = 0; i < motion.waits.size(); ++i) {
                    bool stood = i > 0 && turnsOf(zoomAccounts, motion.frames[i]) > 1;
                    if (stood && motion.waits[i] > 33) ++still;
                    if (stood) continue;
                    longestDrawing = std::max(longestDrawing, motion.waits[i]);
                    double wait = i == 0 ? motion.afterLastInput : motion.waits[i];
                    longestOnceMade = std::max(longestOnceMade, wait);
                    if (wait > 33) ++lateOnceMade;
                }
                std::printf(
                    "%s: %zu frames, first %.0f ms after the input (%.0f ms after its last event), longest "
                    "wait %.0f ms, %zu over 33 ms (%zu after the picture stood still; longest wait while it "
                    "moved %.0f ms; from its last event %.0f ms, %zu over 33 ms), input to rest %.2f s\n",
                    name.c_str(), motion.waits.size(), motion.waits.front(), motion.afterLastInput,
                    *std::max_element(motion.waits.begin(), motion.waits.end()), over, still, longestDrawing,
                    longestOnceMade, lateOnceMade, motion.toRest);
                for (auto frame : motion.slowFrames)
                    if (auto it = zoomAccounts.find(frame); it != zoomAccounts.end())
                        std::printf("  %s\n", it->second.c_str());
            }
            std::printf("load average at the end %s\n", loadAverage().c_str());
            return 0;
        }();
    }
    // WINDOW_BENCH_KEEP=1 keeps the session's folder (its frame log) to look at.
    if (std::getenv("WINDOW_BENCH_KEEP")) {
        scratch.keep();
        std::printf("kept %s\n", folder.c_str());
    }
    return status;
}
