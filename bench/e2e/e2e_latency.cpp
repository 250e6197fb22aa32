// End to end on the demo's camera video: from the first camera frame that shows a logo to its
// content on the app's screen, against the floor of that road (capture + one recognition round
// trip measured on the same server + the app's own 0.1 s before its target exchange).
//
// "Shows a logo" is measured two ways. The goal is judged from the first frame of each card that
// the recognition service recognises when asked about that frame alone (every frame of the card's
// coming in is posted to it once before the passes): the cards come in smeared by motion blur, and
// a frame no recognition can read does not show the logo to the app. The latency from the card's
// first frame wholly in view (still blurred) is reported beside it, and so is the one from the
// card's first frame at rest.
//
//   e2e_latency --config APP.json --video camera.avi --timeline camera.json
//               --scenario scenarios/demo-camera.fair [--passes N]
//
// Each pass is a fresh install of the app on the AR scanning screen (its walkthrough already
// seen), looking through the video from its start in real time (frames paced at 60 Hz on the
// engine's frame pacer), and plays the AR block of the demo scenario (from "# --- AR scanning"
// to "# --- the code scanner"): the visitor's reactions to each card. A logo's content is on
// screen at the first frame in which all the awaits that follow its exchange's log line hold
// up to the card's going away (the scenario's own definition of its content: the 2D image on the
// tracked logo, the page opened, the message, the 3D model on the tracked logo). The time a camera
// frame shows is when the camera published it (its own time stamp, seen every app frame; frames not
// seen are placed at the video's rate from the first one).
#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <numeric>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>
#include <opencv2/videoio.hpp>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/storage/file_store.h"
#include "host/app_session.h"
#include "host/expectation_check.h"
#include "host/scenario_runner.h"
#include "host/scenario_script.h"
#include "host/widget_probe.h"
#include "scenes/app_config.h"

namespace {

using Clock = std::chrono::steady_clock;
using nlohmann::json;
constexpr double kAppFrame = 1.0 / 60;  // the app's frames, paced at 60 Hz
constexpr double kExchangeWait = 0.1;   // the app's own wait before its target exchange

struct Options {
  std::string config, video, timeline, scenario;
  int passes = 2;
};

struct Segment {
  std::string name;
  int first = 0, whole = 0, held = 0;  // video frames: the card first shows, whole, at rest
  int readable = -1;  // the first the service recognises alone (-1: none up to a second at rest)
};

struct Timeline {
  double fps = 30;
  int frames = 0;
  std::vector<Segment> targets;
  const Segment* find(const std::string& name) const {
    for (const Segment& s : targets)
      if (s.name == name) return &s;
    return nullptr;
  }
};

// One logo of the scenario's AR block: its name, and the awaits that say its content is shown.
struct Logo {
  std::string name;
  std::vector<host::ScriptCommand> content;
};

std::string readText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream all;
  all << in.rdbuf();
  return all.str();
}

Timeline readTimeline(const std::string& path) {
  const json j = json::parse(readText(path));
  Timeline t;
  t.fps = j.at("fps").get<double>();
  t.frames = j.at("frames").get<int>();
  for (const json& s : j.at("segments"))
    if (s.at("kind") == "target")
      t.targets.push_back({s.at("name"), s.at("frames")[0].get<int>(), s.at("whole")[0].get<int>(),
                           s.at("held")[0].get<int>()});
  return t;
}

// The scenario's lines from the AR block's heading to the code scanner's.
std::string arBlock(const std::string& scenario) {
  const std::size_t from = scenario.find("# --- AR scanning");
  const std::size_t to = scenario.find("# --- the code scanner");
  if (from == std::string::npos || to == std::string::npos || to < from)
    throw std::runtime_error(
        "the scenario has no AR block (# --- AR scanning … # --- the code scanner)");
  // Keep the line numbers of the file in messages.
  const std::string before = scenario.substr(0, from);
  return std::string(static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n')),
                     '\n') +
         scenario.substr(from, to - from);
}

std::vector<Logo> logosOf(const std::vector<host::ScriptCommand>& commands) {
  const std::string marker = "Form upload complete! Id: ";
  std::vector<Logo> logos;
  for (std::size_t i = 0; i < commands.size(); ++i) {
    const host::ScriptCommand& c = commands[i];
    if (!c.awaited || c.kind != host::ScriptCommand::Kind::ExpectLog ||
        c.value.rfind(marker, 0) != 0)
      continue;
    Logo logo{c.value.substr(c.value.find(",Name: ") + 7), {}};
    // The awaits after it, up to the card's going away.
    for (std::size_t k = i + 1; k < commands.size() && commands[k].awaited &&
                                commands[k].kind != host::ScriptCommand::Kind::ExpectLost;
         ++k)
      logo.content.push_back(commands[k]);
    logos.push_back(std::move(logo));
  }
  return logos;
}

// --- the recognition round trip, as the app's camera backend makes it --------------------------

std::string asSent(const cv::Mat& frame) {
  cv::Mat grey;
  cv::cvtColor(frame, grey, cv::COLOR_BGR2GRAY);
  const double s = 480.0 / std::max(grey.cols, grey.rows);
  if (s < 1) cv::resize(grey, grey, {}, s, s, cv::INTER_AREA);
  std::vector<unsigned char> bytes;
  for (int q = 70;; q -= 10) {
    cv::imencode(".jpg", grey, bytes, {cv::IMWRITE_JPEG_QUALITY, q});
    if (bytes.size() <= 15 * 1024 || q <= 30) break;
  }
  return {bytes.begin(), bytes.end()};
}

std::size_t collect(char* data, std::size_t size, std::size_t count, void* into) {
  static_cast<std::string*>(into)->append(data, size * count);
  return size * count;
}

// One post on a new connection (the server closes after every request with a body), as the app's
// backend posts; returns the seconds it took and the reply.
std::pair<double, std::string> post(const std::string& url, const std::string& jpeg) {
  CURL* curl = curl_easy_init();
  std::string body;
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: image/jpeg");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_POSTFIELDS, jpeg.data());
  curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(jpeg.size()));
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &body);
  const auto start = Clock::now();
  const CURLcode code = curl_easy_perform(curl);
  const double took = std::chrono::duration<double>(Clock::now() - start).count();
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK)
    throw std::runtime_error(std::string("recognition post: ") + curl_easy_strerror(code));
  return {took, body};
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

// The p-th share (0 … 1) of the values, nearest rank.
double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[static_cast<std::size_t>(std::lround(p * static_cast<double>(v.size() - 1)))];
}

// Per logo: the median round trip of its held frame (20 posts), and that the server finds it.
std::map<std::string, double> roundTrips(const Options& o, const Timeline& t,
                                         const std::string& url) {
  cv::VideoCapture video(o.video, cv::CAP_FFMPEG);
  std::map<int, std::string> wanted;                                 // video frame → logo
  for (const Segment& s : t.targets) wanted[s.whole + 15] = s.name;  // half a second into the hold
  std::map<std::string, double> out;
  cv::Mat frame;
  for (int f = 0; video.read(frame) && out.size() < wanted.size(); ++f) {
    const auto it = wanted.find(f);
    if (it == wanted.end()) continue;
    const std::string jpeg = asSent(frame);
    std::vector<double> times;
    for (int k = 0; k < 21; ++k) {
      auto [took, body] = post(url, jpeg);
      if (k == 0) {  // the first opens the server's caches; it is not counted
        if (body.find("\"" + it->second + "\"") == std::string::npos)
          std::cerr << "e2e: note: the server did not find " << it->second << " in frame " << f
                    << ": " << body << "\n";
        continue;
      }
      times.push_back(took);
    }
    out[it->second] = median(times);
  }
  return out;
}

// Per logo, the first frame of its card, from the first that shows part of it to a second after it
// came to rest, that the service recognises when asked about it alone.
void findReadable(const Options& o, Timeline& t, const std::string& url) {
  cv::VideoCapture video(o.video, cv::CAP_FFMPEG);
  cv::Mat frame;
  for (int f = 0; video.read(frame); ++f)
    for (Segment& s : t.targets)
      if (s.readable < 0 && f >= s.first && f <= s.held + 30 &&
          post(url, asSent(frame)).second.find("\"" + s.name + "\"") != std::string::npos)
        s.readable = f;
}

// --- one pass of the app on the video -----------------------------------------------------------

struct Seen {
  std::string name;
  // Seconds since the pass began: the card's first frame, its first frame wholly in view, the
  // first the service recognises alone and its first at rest published.
  double shows = -1, whole = -1, readable = -1, held = -1;
  double result = -1;   // the recognition's result on screen (the target info)
  double content = -1;  // its content on screen
};

class Pass {
 public:
  Pass(const Options& o, const Timeline& t, const std::vector<Logo>& logos,
       const std::string& block)
      : options_(o), timeline_(t), logos_(logos), block_(block) {}

  std::vector<Seen> run(const std::string& install) {
    // The walkthrough is seen: the pass starts on the scanning screen itself.
    std::filesystem::create_directories(install + "/data");
    engine::FileStore::writeAllText(install + "/data/WT", "Ok");
    host::AppSession::Options options;
    options.installDir = install;
    options.config = scenes::AppConfig::load(options_.config);
    options.realClock = true;
    options.camera = camera::CameraSpec::parse("video:" + options_.video);
    host::AppSession session(std::move(options));
    session.start(0);
    start_ = Clock::now();
    for (const Logo& l : logos_) seen_.push_back({l.name});
    host::ScenarioRunner runner(session, nullptr);
    runner.onFrame([&] { look(session); });
    const host::RunOutcome outcome =
        runner.run(host::parseScript("press ClickOnScreenToScan\n" + block_));
    if (outcome.exitCode != 0) throw std::runtime_error("the pass failed: " + outcome.failure);
    place();
    return seen_;
  }

 private:
  double now() const { return std::chrono::duration<double>(Clock::now() - start_).count(); }

  // After every frame: the camera's newest frame and its time stamp; the logo being waited for,
  // its result and its content.
  void look(host::AppSession& session) {
    if (auto frame = session.cameraSource()->newest())
      published_.emplace(frame->number,
                         std::chrono::duration<double>(frame->taken - start_).count());
    if (next_ >= logos_.size()) return;
    Seen& s = seen_[next_];
    if (s.result < 0)
      if (const engine::GameObject* info = session.find("cloudTargetInfo"))
        if (const auto text = host::WidgetProbe::labelText(*info);
            info->activeInHierarchy() && text &&
            text->find("Name: " + s.name + "\n") != std::string::npos)
          s.result = now();
    bool shown = true;
    for (const host::ScriptCommand& c : logos_[next_].content)
      shown = shown && !host::ExpectationCheck::failure(session, c);
    if (shown && s.result >= 0) {
      s.content = now();
      ++next_;
    }
  }

  // The times the frames of each logo's card were published, in the video's pass (loop) that
  // came before its content.
  void place() {
    if (published_.empty()) return;
    const auto first = *published_.begin();
    auto published = [&](std::uint64_t number) {
      const auto it = published_.find(number);
      if (it != published_.end()) return it->second;
      return first.second + (static_cast<double>(number) - first.first) / timeline_.fps;
    };
    for (Seen& s : seen_) {
      const Segment* segment = timeline_.find(s.name);
      if (!segment || s.content < 0) continue;
      // Frame number n (from 1) shows video frame (n - 1) mod frames.
      for (std::uint64_t loop = 0;; ++loop) {
        const std::uint64_t whole = loop * timeline_.frames + segment->whole + 1;
        if (published(whole) > s.content) break;
        s.whole = published(whole);
        s.shows = published(loop * timeline_.frames + segment->first + 1);
        s.held = published(loop * timeline_.frames + segment->held + 1);
        if (segment->readable >= 0)
          s.readable = published(loop * timeline_.frames + segment->readable + 1);
      }
    }
  }

  const Options& options_;
  const Timeline& timeline_;
  const std::vector<Logo>& logos_;
  const std::string& block_;
  Clock::time_point start_;
  std::map<std::uint64_t, double> published_;
  std::vector<Seen> seen_;
  std::size_t next_ = 0;
};

Options parse(int argc, char** argv) {
  Options o;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string key = argv[i], value = argv[i + 1];
    if (key == "--config")
      o.config = value;
    else if (key == "--video")
      o.video = value;
    else if (key == "--timeline")
      o.timeline = value;
    else if (key == "--scenario")
      o.scenario = value;
    else if (key == "--passes")
      o.passes = std::max(1, std::stoi(value));
    else
      throw std::runtime_error("unknown option " + key);
  }
  if (o.config.empty() || o.video.empty() || o.timeline.empty() || o.scenario.empty())
    throw std::runtime_error(
        "usage: e2e_latency --config APP.json --video camera.avi "
        "--timeline camera.json --scenario demo-camera.fair [--passes N]");
  return o;
}

std::string ms(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.0f ms", seconds * 1000);
  return text;
}

std::string frames(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%+.1f", seconds / kAppFrame);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    const Options o = parse(argc, argv);
    curl_global_init(CURL_GLOBAL_DEFAULT);
    Timeline timeline = readTimeline(o.timeline);
    const std::string block = arBlock(readText(o.scenario));
    const std::vector<Logo> logos = logosOf(host::parseScript(block));
    if (logos.empty()) throw std::runtime_error("the AR block names no logo");
    const scenes::AppConfig config = scenes::AppConfig::load(o.config);
    const std::map<std::string, double> trip = roundTrips(o, timeline, config.recognition);
    findReadable(o, timeline, config.recognition);
    const double capture = 1 / timeline.fps;

    std::cout << "e2e: the camera video at " << timeline.fps
              << " frames a second, the app at 60 Hz; " << o.passes << " pass(es) of "
              << logos.size() << " logos, each on a fresh install\n";
    std::cout << "e2e: floor = capture (one camera frame, " << ms(capture)
              << ") + one recognition round trip of the logo's frame on this server (median of 20)"
                 " + the app's 0.1 s; goal: latency <= floor + 2 app frames ("
              << ms(2 * kAppFrame) << ")\n";
    std::vector<std::vector<Seen>> passes;
    for (int p = 0; p < o.passes; ++p) {
      const std::filesystem::path install =
          std::filesystem::temp_directory_path() /
          ("fair-e2e-" + std::to_string(::getpid()) + "-" + std::to_string(p));
      std::filesystem::remove_all(install);
      passes.push_back(Pass(o, timeline, logos, block).run(install.string()));
      std::filesystem::remove_all(install);
    }
    std::printf("%-21s %4s %7s %7s %9s %9s %9s %9s %10s %6s %11s %9s\n", "logo", "pass", "floor",
                "rtt", "readable", "->result", "->content", "latency", "over", "goal", "from whole",
                "from rest");
    int met = 0, all = 0;
    std::vector<double> over, fromWhole, fromRest;
    for (std::size_t p = 0; p < passes.size(); ++p)
      for (const Seen& s : passes[p]) {
        const auto rtt = trip.find(s.name);
        const Segment* segment = timeline.find(s.name);
        if (s.readable < 0 || s.content < 0 || rtt == trip.end() || !segment) {
          std::printf("%-21s %4zu   not measured%s\n", s.name.c_str(), p + 1,
                      s.readable < 0 && s.content >= 0
                          ? " (the service recognises no frame of its card asked alone)"
                          : "");
          continue;
        }
        const double floor = capture + rtt->second + kExchangeWait;
        const double latency = s.content - s.readable;
        const bool ok = latency <= floor + 2 * kAppFrame;
        met += ok;
        ++all;
        over.push_back(latency - floor);
        fromWhole.push_back(s.content - s.whole - floor);
        fromRest.push_back(s.content - s.held - floor);
        char readable[16];
        std::snprintf(readable, sizeof readable, "rest%+d", segment->readable - segment->held);
        std::printf("%-21s %4zu %7s %7s %9s %9s %9s %9s %7s fr %6s %8s fr %6s fr\n", s.name.c_str(),
                    p + 1, ms(floor).c_str(), ms(rtt->second).c_str(), readable,
                    ms(s.result - s.readable).c_str(), ms(s.content - s.result).c_str(),
                    ms(latency).c_str(), frames(latency - floor).c_str(), ok ? "met" : "missed",
                    frames(s.content - s.whole - floor).c_str(),
                    frames(s.content - s.held - floor).c_str());
      }
    auto distribution = [](const std::vector<double>& v) {
      std::string out;
      for (double p : {0.0, 0.5, 0.9, 1.0})
        out += (out.empty() ? "" : " / ") + ms(percentile(v, p)) + " (" + frames(percentile(v, p)) +
               " fr)";
      return out;
    };
    std::printf(
        "e2e: over the floor from the first frame the service recognises alone, %d logos, "
        "min / p50 / p90 / max: %s; goal met for %d of %d\n",
        all, distribution(over).c_str(), met, all);
    std::printf(
        "e2e: over the floor from the first frame with the whole card in view (informative; the "
        "card still comes in, smeared, and no frame of it is recognised before 'readable'): %s\n",
        distribution(fromWhole).c_str());
    std::printf("e2e: over the floor from the card's first frame at rest (informative): %s\n",
                distribution(fromRest).c_str());
    std::printf(
        "e2e: readable: the first frame of the card the service recognises when asked about it "
        "alone, counted from the card's first frame at rest; ->result: from that frame to the "
        "recognition's result on screen (the app's own camera-frame wait, the pacer, the round "
        "trip, the answer seen in the next events phase); ->content: from there to the content on "
        "screen (the 0.1 s, the target exchange, the picture or bundle download, the tracked "
        "pose); from whole, from rest: over the floor, in app frames\n");
    curl_global_cleanup();
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "e2e_latency: " << e.what() << "\n";
    return 1;
  }
}
