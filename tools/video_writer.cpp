/*
 * Encodes pictures into an AVI held in memory. The constructor sets up muxer, encoder, one
 * reusable frame and the output callbacks, then writes the header. Each added picture is converted
 * to YCbCr in that frame and sent to the encoder, whose ready packets are drained into the muxer.
 * The muxer writes through the callbacks into a growing byte vector, which finishing flushes,
 * completes and hands over. Failing FFmpeg calls become exceptions.
 */
#include "tools/video_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

namespace fairtools {

namespace {

// The quantiser scale of every frame (2 best … 31 worst). Motion-JPEG: sharp text at a small
// size. MPEG-4: a camera picture with its noise at a moderate size.
constexpr int kMjpegQuality = 4;
constexpr int kMpeg4Quality = 7;

std::string av_message(int code) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(code, text, sizeof text);
  return text;
}

void check(int code, const char* what) {
  if (code < 0) throw std::runtime_error(std::string("video: ") + what + ": " + av_message(code));
}

// Adding 0.5 makes the truncating cast round to nearest. Clamping has to come first, because
// casting an out-of-range double to a byte is undefined.
std::uint8_t clamp_byte(double v) {
  return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
}

// The picture (rows of r, g, b) into the frame's Y plane and its 2×2-averaged Cb and Cr planes,
// YCbCr with ITU-R BT.601 weights: JFIF's full range (0 … 255) or video's limited range (Y 16 …
// 235, Cb and Cr 16 … 240).
void to_yuv420(const Canvas& picture, AVFrame& f, bool full_range) {
  // Limited range squeezes 0 … 255 into 219 steps above 16, so white becomes 16 + 255 * 219 / 255
  // = 235.
  const double luma = full_range ? 1.0 : 219.0 / 255, luma_floor = full_range ? 0.0 : 16.0;
  const double chroma = full_range ? 1.0 : 224.0 / 255;
  const std::vector<std::uint8_t>& rgb = picture.pixels();
  const int w = picture.width(), h = picture.height();
  const auto at = [&](int x, int y, int channel) { return rgb[(y * w + x) * 3 + channel]; };
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x)
      f.data[0][y * f.linesize[0] + x] = clamp_byte(
          luma_floor + luma * (0.299 * at(x, y, 0) + 0.587 * at(x, y, 1) + 0.114 * at(x, y, 2)));
  // Each chroma sample covers a 2×2 block, which is why the constructor insists on even sizes: an
  // odd last row or column would get no chroma.
  for (int y = 0; y < h / 2; ++y)
    for (int x = 0; x < w / 2; ++x) {
      double r = 0, g = 0, b = 0;
      for (int dy = 0; dy < 2; ++dy)
        for (int dx = 0; dx < 2; ++dx) {
          r += at(2 * x + dx, 2 * y + dy, 0) / 4.0;
          g += at(2 * x + dx, 2 * y + dy, 1) / 4.0;
          b += at(2 * x + dx, 2 * y + dy, 2) / 4.0;
        }
      // Chroma is signed and centred on 128. Full-range pure blue gives 128 + 0.5 * 255 = 255.5,
      // which the clamp holds at 255.
      f.data[1][y * f.linesize[1] + x] =
          clamp_byte(128 + chroma * (-0.168736 * r - 0.331264 * g + 0.5 * b));
      f.data[2][y * f.linesize[2] + x] =
          clamp_byte(128 + chroma * (0.5 * r - 0.418688 * g - 0.081312 * b));
    }
}

// The file in memory: FFmpeg writes and seeks back (the AVI muxer fills in sizes and its index
// at the end) through these.
struct MemoryFile {
  std::vector<std::uint8_t> bytes;
  std::size_t at = 0;

  static int write(void* opaque, std::uint8_t* data, int size) {
    auto& file = *static_cast<MemoryFile*>(opaque);
    // Grows only when the write passes the end, so patching an earlier field keeps what follows.
    // With 100 bytes stored, writing 10 at position 40 leaves the size at 100 and the position at
    // 50.
    if (file.at + size > file.bytes.size()) file.bytes.resize(file.at + size);
    std::memcpy(file.bytes.data() + file.at, data, size);
    file.at += size;
    return size;
  }
  static std::int64_t seek(void* opaque, std::int64_t offset, int whence) {
    auto& file = *static_cast<MemoryFile*>(opaque);
    const auto size = static_cast<std::int64_t>(file.bytes.size());
    // A size query, not a move: the position stays where it is.
    if (whence & AVSEEK_SIZE) return size;
    const std::int64_t base = whence == SEEK_CUR   ? static_cast<std::int64_t>(file.at)
                              : whence == SEEK_END ? size
                                                   : 0;
    if ((whence & ~AVSEEK_FORCE) > SEEK_END || base + offset < 0) return AVERROR(EINVAL);
    file.at = static_cast<std::size_t>(base + offset);
    return base + offset;
  }
};

}  // namespace

// FFmpeg's objects of one file, freed in reverse order of making.
struct VideoWriter::Av {
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVStream* stream = nullptr;
  AVFrame* frame = nullptr;
  AVPacket* packet = nullptr;
  AVIOContext* io = nullptr;
  MemoryFile file;

  // Also runs when the VideoWriter constructor throws midway, so members may still be null. The
  // stream belongs to the format context and is not freed separately.
  ~Av() {
    av_packet_free(&packet);
    av_frame_free(&frame);
    avcodec_free_context(&codec);
    // Freeing the I/O context does not free its buffer. The pointer is read from the context
    // because libavformat may have replaced the buffer first allocated.
    if (io) av_freep(&io->buffer);
    avio_context_free(&io);
    avformat_free_context(format);
  }

  // Hands every packet the encoder has ready to the muxer.
  void drain() {
    for (;;) {
      const int code = avcodec_receive_packet(codec, packet);
      // EAGAIN means the encoder wants another frame first; EOF means it is fully flushed. Both
      // are normal ends of the loop.
      if (code == AVERROR(EAGAIN) || code == AVERROR_EOF) return;
      check(code, "encoding a frame");
      // Set in encoder ticks, one per frame, and therefore before the rescale, which converts the
      // duration along with the time stamps. The muxer may have chosen another stream time base
      // while writing the header.
      packet->duration = 1;
      av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
      packet->stream_index = stream->index;
      check(av_interleaved_write_frame(format, packet), "writing a frame");
    }
  }
};

VideoWriter::VideoWriter(int width, int height, int frames_per_second, VideoCodec codec)
    : av_(std::make_unique<Av>()), width_(width), height_(height), codec_(codec) {
  if (width < 2 || height < 2 || width % 2 || height % 2 || frames_per_second < 1)
    throw std::invalid_argument("video: the size must be even and positive and the rate >= 1");
  check(avformat_alloc_output_context2(&av_->format, nullptr, "avi", nullptr), "the AVI muxer");
  av_->format->flags |= AVFMT_FLAG_BITEXACT;  // no "Lavf<version>" software tag

  const bool mjpeg = codec == VideoCodec::kMjpeg;
  const char* name = mjpeg ? "MJPEG" : "MPEG-4";
  const AVCodec* encoder = avcodec_find_encoder(mjpeg ? AV_CODEC_ID_MJPEG : AV_CODEC_ID_MPEG4);
  if (!encoder)
    throw std::runtime_error(std::string("video: this FFmpeg has no ") + name + " encoder");
  av_->codec = avcodec_alloc_context3(encoder);
  av_->stream = avformat_new_stream(av_->format, nullptr);
  av_->frame = av_frame_alloc();
  av_->packet = av_packet_alloc();
  if (!av_->codec || !av_->stream || !av_->frame || !av_->packet)
    throw std::runtime_error("video: out of memory");

  AVCodecContext& c = *av_->codec;
  c.width = width;
  c.height = height;
  c.pix_fmt = mjpeg ? AV_PIX_FMT_YUVJ420P : AV_PIX_FMT_YUV420P;
  // Must agree with the range add_frame() asks of to_yuv420(), or players would show wrong
  // contrast.
  c.color_range = mjpeg ? AVCOL_RANGE_JPEG : AVCOL_RANGE_MPEG;
  c.time_base = {1, frames_per_second};
  c.framerate = {frames_per_second, 1};
  c.flags |= AV_CODEC_FLAG_QSCALE | AV_CODEC_FLAG_BITEXACT;  // fixed quality, no encoder tag
  c.global_quality = FF_QP2LAMBDA * (mjpeg ? kMjpegQuality : kMpeg4Quality);
  c.thread_count = 1;  // one thread: the same bytes on every machine
  if (!mjpeg) {
    c.gop_size = frames_per_second;  // a key frame a second: a reader can start again anywhere
    c.max_b_frames = 0;              // frames stored in the order they are shown
  }
  // Has to be set before the encoder is opened, since that is when it decides where its headers
  // go.
  if (av_->format->oformat->flags & AVFMT_GLOBALHEADER) c.flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  check(avcodec_open2(&c, encoder, nullptr), (std::string("the ") + name + " encoder").c_str());
  // Copied after opening, so that any header data the encoder produced reaches the stream.
  check(avcodec_parameters_from_context(av_->stream->codecpar, &c), "the stream's parameters");
  av_->stream->time_base = c.time_base;
  av_->stream->avg_frame_rate = c.framerate;

  av_->frame->format = c.pix_fmt;
  av_->frame->width = width;
  av_->frame->height = height;
  check(av_frame_get_buffer(av_->frame, 0), "a frame buffer");

  constexpr int kBuffer = 64 * 1024;
  auto* buffer = static_cast<unsigned char*>(av_malloc(kBuffer));
  if (!buffer) throw std::runtime_error("video: out of memory");
  // The callbacks receive the address of the file member, which stays valid because Av lives on
  // the heap. There is no read callback: the context is write-only.
  av_->io = avio_alloc_context(buffer, kBuffer, 1, &av_->file, nullptr, &MemoryFile::write,
                               &MemoryFile::seek);
  if (!av_->io) {
    // No context took the buffer over, so the destructor cannot reach it and it is freed here.
    av_free(buffer);
    throw std::runtime_error("video: out of memory");
  }
  av_->format->pb = av_->io;
  check(avformat_write_header(av_->format, nullptr), "the AVI header");
}

// Defined here, where Av is a complete type, as unique_ptr needs in order to delete it.
VideoWriter::~VideoWriter() = default;

void VideoWriter::add_frame(const Canvas& picture) {
  if (finished_) throw std::logic_error("video: a frame after finish()");
  // to_yuv420() loops over the picture's size, so a larger picture would write past the frame's
  // planes.
  if (picture.width() != width_ || picture.height() != height_)
    throw std::invalid_argument("video: a frame of " + std::to_string(picture.width()) + "x" +
                                std::to_string(picture.height()) + " in a video of " +
                                std::to_string(width_) + "x" + std::to_string(height_));
  AVFrame& f = *av_->frame;
  // The encoder may still hold a reference to the previous picture's buffer; this gives the frame
  // a fresh one in that case instead of overwriting it.
  check(av_frame_make_writable(&f), "a writable frame");
  to_yuv420(picture, f, codec_ == VideoCodec::kMjpeg);
  // Time stamps count frames in units of 1 / rate: at 12 frames per second, number 24 is shown at
  // 2 s.
  f.pts = frames_++;
  f.quality = av_->codec->global_quality;
  check(avcodec_send_frame(av_->codec, &f), "encoding a frame");
  av_->drain();
}

std::vector<std::uint8_t> VideoWriter::finish() {
  if (finished_) throw std::logic_error("video: finish() called twice");
  if (frames_ == 0) throw std::logic_error("video: no frames");
  // Set before the steps that can throw, so a failed finish cannot be repeated or followed by more
  // frames.
  finished_ = true;
  // A null frame tells the encoder that no more input comes; the drain then collects what it still
  // held back.
  check(avcodec_send_frame(av_->codec, nullptr), "finishing the encoder");
  av_->drain();
  check(av_write_trailer(av_->format), "the AVI index");
  // Pushes bytes still in the I/O buffer into the vector, which must be complete before it is
  // moved out.
  avio_flush(av_->io);
  return std::move(av_->file.bytes);
}

}  // namespace fairtools
