/*
 * Decodes a video file with FFmpeg and converts the frame due at a playing time into one RGBA
 * texture. The constructor opens the file and the decoder, and drops impl_ when it reports a
 * failure, which the other methods take as closed. pictureAt() pulls frames in order through
 * decodeNext(), times them with frameTime() and converts the due ones with show(). A frame decoded
 * too early waits in `frame` for a later call. Nothing seeks, so playing only goes forward.
 */
#include "host/window_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

#include <algorithm>

namespace host {

// The pointers start as null because the constructor can give up halfway: the destructor then runs
// on whatever exists, and these FFmpeg free functions accept null.
struct VideoDecoder::Impl {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  SwsContext* scale = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int stream = -1;
  double timeBase = 0;
  double shownTime = -1;    // time of the picture in `picture`
  double pendingTime = -1;  // a decoded frame not shown yet (later than asked)
  bool pending = false;
  // drained means the file gave no more packets and the decoder was told so; frames may still come
  // out of it. atEnd means decodeNext() has nothing more to give.
  bool drained = false;
  bool atEnd = false;
  double frameDuration = 1.0 / 25;
  std::shared_ptr<engine::Texture> picture;

  ~Impl() {
    sws_freeContext(scale);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    avformat_close_input(&format);
  }

  // The next decoded frame into `frame`; false at the end of the file.
  bool decodeNext() {
    // A decoder may take several packets before it gives a frame, so a frame is asked for first,
    // one packet is fed on EAGAIN, and the question is repeated.
    while (true) {
      const int r = avcodec_receive_frame(codec, frame);
      if (r == 0) return true;
      if (r == AVERROR_EOF) return false;
      if (r != AVERROR(EAGAIN)) return false;
      if (drained) return false;
      if (av_read_frame(format, packet) < 0) {
        drained = true;
        avcodec_send_packet(codec, nullptr);  // flush what the decoder holds
        continue;
      }
      if (packet->stream_index == stream) avcodec_send_packet(codec, packet);
      // Each packet read holds a reference to its data, also one of another stream such as sound,
      // and must release it before the next read.
      av_packet_unref(packet);
    }
  }

  double frameTime() const {
    // Timestamps count in units of the stream's time base: 45000 at 1/90000 is 0.5 seconds. A
    // frame without one is placed 1/25 second after the last shown.
    const int64_t ts = frame->best_effort_timestamp;
    return ts == AV_NOPTS_VALUE ? shownTime + 1.0 / 25 : static_cast<double>(ts) * timeBase;
  }

  void show() {
    if (!picture) picture = engine::Texture::create(codec->width, codec->height);
    uint8_t* dst[4] = {picture->pixels().data(), nullptr, nullptr, nullptr};
    const int dstStride[4] = {codec->width * 4, 0, 0, 0};
    // The scaler is reused while sizes and pixel format stay the same and replaced when they
    // change. The result must be stored back, since the old one may have been freed.
    scale = sws_getCachedContext(
        scale, frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), codec->width,
        codec->height, AV_PIX_FMT_RGBA, SWS_BILINEAR, nullptr, nullptr, nullptr);
    if (scale) sws_scale(scale, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    shownTime = pendingTime;
    av_frame_unref(frame);
  }
};

VideoDecoder::VideoDecoder(const std::string& path) : impl_(std::make_unique<Impl>()) {
  av_log_set_level(AV_LOG_ERROR);  // FFmpeg's notes would fill the terminal; errors come back here
  // Destroys impl_, so the reference `d` below dangles after a call and each failure must return
  // at once. A code of 0 adds no FFmpeg text to the message.
  auto fail = [this](const std::string& why, int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    if (code < 0) av_strerror(code, text, sizeof text);
    error_ = why + (code < 0 ? std::string(": ") + text : "");
    impl_.reset();
  };
  Impl& d = *impl_;
  if (int r = avformat_open_input(&d.format, path.c_str(), nullptr, nullptr); r < 0) {
    fail("cannot open the video", r);
    return;
  }
  if (int r = avformat_find_stream_info(d.format, nullptr); r < 0) {
    fail("cannot read the video's streams", r);
    return;
  }
  const AVCodec* decoder = nullptr;
  d.stream = av_find_best_stream(d.format, AVMEDIA_TYPE_VIDEO, -1, -1, &decoder, 0);
  if (d.stream < 0 || !decoder) {
    fail("the file has no video stream FFmpeg can decode", d.stream);
    return;
  }
  AVStream* stream = d.format->streams[d.stream];
  d.codec = avcodec_alloc_context3(decoder);
  if (!d.codec) {
    fail("out of memory", 0);
    return;
  }
  avcodec_parameters_to_context(d.codec, stream->codecpar);
  if (int r = avcodec_open2(d.codec, decoder, nullptr); r < 0) {
    fail("cannot start the decoder", r);
    return;
  }
  if (d.codec->width <= 0 || d.codec->height <= 0 || d.codec->width > engine::Texture::kMaxSide ||
      d.codec->height > engine::Texture::kMaxSide) {
    fail("the video's size is beyond the picture limits", 0);
    return;
  }
  d.timeBase = av_q2d(stream->time_base);
  // A rate of 25/1 gives 0.04 seconds a frame. An unknown rate has a zero in it; the check avoids
  // dividing by it and keeps the default.
  if (stream->avg_frame_rate.num > 0 && stream->avg_frame_rate.den > 0)
    d.frameDuration = 1 / av_q2d(stream->avg_frame_rate);
  d.packet = av_packet_alloc();
  d.frame = av_frame_alloc();
  if (!d.packet || !d.frame) {
    fail("out of memory", 0);
    return;
  }
  open_ = true;
}

VideoDecoder::~VideoDecoder() = default;

int VideoDecoder::width() const {
  return impl_ ? impl_->codec->width : 0;
}

int VideoDecoder::height() const {
  return impl_ ? impl_->codec->height : 0;
}

double VideoDecoder::duration() const {
  if (!impl_ || impl_->format->duration == AV_NOPTS_VALUE) return 0;
  return static_cast<double>(impl_->format->duration) / AV_TIME_BASE;
}

std::shared_ptr<engine::Texture> VideoDecoder::pictureAt(double seconds) {
  if (!impl_) return nullptr;
  Impl& d = *impl_;
  // Show every frame due by now; the last one due is what stays on screen.
  while (!d.atEnd) {
    if (!d.pending) {
      if (!d.decodeNext()) {
        d.atEnd = true;
        break;
      }
      d.pending = true;
      d.pendingTime = d.frameTime();
    }
    // The first frame is shown whatever its time, so there is a picture from the start. With
    // frames at 0.00, 0.04 and 0.08, asking for 0.05 shows the first two in turn and leaves 0.08
    // pending for the next call.
    if (d.picture && d.pendingTime > seconds) break;
    d.show();
    d.pending = false;
  }
  // The last picture is shown for one frame's time before the video counts as ended.
  if (d.atEnd && d.picture) ended_ = seconds >= d.shownTime + d.frameDuration;
  return d.picture;
}

}  // namespace host
