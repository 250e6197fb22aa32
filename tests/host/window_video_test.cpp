// The window's video decoder on real files written with FFmpeg's own encoder.
#include "host/window_video.h"

#include <gtest/gtest.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include <array>
#include <string>

#include "engine/storage/file_store.h"
#include "tests/support/temp_folder.h"

namespace {

// An MJPEG AVI of `frames` pictures at 10 per second: the first half red, the rest blue.
void writeVideo(const std::string& path, int frames, int width, int height) {
  AVFormatContext* out = nullptr;
  ASSERT_GE(avformat_alloc_output_context2(&out, nullptr, "avi", path.c_str()), 0);
  const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  ASSERT_TRUE(codec);
  AVStream* stream = avformat_new_stream(out, nullptr);
  AVCodecContext* c = avcodec_alloc_context3(codec);
  c->width = width;
  c->height = height;
  c->pix_fmt = AV_PIX_FMT_YUVJ420P;
  c->time_base = {1, 10};
  // Some containers keep the codec's headers once at the front of the file, and the encoder must
  // know this before it is opened.
  if (out->oformat->flags & AVFMT_GLOBALHEADER) c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  ASSERT_GE(avcodec_open2(c, codec, nullptr), 0);
  avcodec_parameters_from_context(stream->codecpar, c);
  // The muxer may replace this time base when it writes the header, which is why drain rescales
  // every packet.
  stream->time_base = c->time_base;
  ASSERT_GE(avio_open(&out->pb, path.c_str(), AVIO_FLAG_WRITE), 0);
  ASSERT_GE(avformat_write_header(out, nullptr), 0);
  AVFrame* f = av_frame_alloc();
  f->format = c->pix_fmt;
  f->width = width;
  f->height = height;
  av_frame_get_buffer(f, 0);
  AVPacket* p = av_packet_alloc();
  // Writes out the packets the encoder has ready. A negative result ends the loop both when the
  // encoder wants more input and when it is fully flushed. The interleaved write takes over the
  // packet's data and leaves p blank for the next round.
  auto drain = [&] {
    while (avcodec_receive_packet(c, p) >= 0) {
      p->duration = 1;
      av_packet_rescale_ts(p, c->time_base, stream->time_base);
      p->stream_index = stream->index;
      av_interleaved_write_frame(out, p);
    }
  };
  for (int i = 0; i < frames; ++i) {
    // The encoder may still hold the buffer of the frame sent before; this gives f one of its own
    // before it is painted over.
    av_frame_make_writable(f);
    // Red is Y 76, U 85, V 255; blue Y 29, U 255, V 107 (full range).
    const bool red = i < frames / 2;
    // A row can be longer in memory than the picture is wide, so each starts at y times linesize.
    for (int y = 0; y < height; ++y)
      std::fill_n(f->data[0] + y * f->linesize[0], width, red ? 76 : 29);
    // The colour planes have half the width and height: 32×24 for a 64×48 picture. Sizes must
    // therefore be even.
    for (int y = 0; y < height / 2; ++y) {
      std::fill_n(f->data[1] + y * f->linesize[1], width / 2, red ? 85 : 255);
      std::fill_n(f->data[2] + y * f->linesize[2], width / 2, red ? 255 : 107);
    }
    // Counted in tenths of a second: of 10 frames, frame 5, the first blue one, starts at 0.5 s.
    f->pts = i;
    avcodec_send_frame(c, f);
    drain();
  }
  // A null frame tells the encoder that no more come, so the last drain gets what it still holds.
  // This must precede the trailer.
  avcodec_send_frame(c, nullptr);
  drain();
  av_write_trailer(out);
  avio_closep(&out->pb);
  av_packet_free(&p);
  av_frame_free(&f);
  avcodec_free_context(&c);
  avformat_free_context(out);
}

TEST(VideoDecoder, ShowsThePictureOfEachMomentAndStaysOnTheLastAtTheEnd) {
  testsupport::TempFolder folder;
  const std::string path = folder.str() + "/clip.avi";
  writeVideo(path, 10, 64, 48);
  host::VideoDecoder video(path);
  ASSERT_TRUE(video.isOpen()) << video.error();
  EXPECT_EQ(video.width(), 64);
  EXPECT_EQ(video.height(), 48);
  EXPECT_NEAR(video.duration(), 1.0, 0.15);
  // At 10 frames per second 0.25 s falls in frame 2 (red), 0.55 s in frame 5 (blue) and 0.9 s in
  // frame 9, the last, which must not yet count as the end.
  const struct {
    double at;
    bool red;
  } moments[] = {{0, true}, {0.25, true}, {0.55, false}, {0.9, false}};
  auto picture = video.pictureAt(0);
  for (const auto& m : moments) {
    picture = video.pictureAt(m.at);
    ASSERT_TRUE(picture);
    const auto p = picture->pixel(32, 24);
    // JPEG is lossy, so the colours are judged by wide limits instead of exact values.
    EXPECT_EQ(p[0] > 180 && p[2] < 80, m.red) << m.at << "s: " << int(p[0]) << "," << int(p[2]);
    EXPECT_EQ(p[2] > 180 && p[0] < 80, !m.red) << m.at << "s";
    EXPECT_FALSE(video.ended()) << m.at;
  }
  const auto version = picture->version();
  // The same pointer could hold a newly filled texture, so the version is compared as well.
  EXPECT_EQ(video.pictureAt(0.1), picture);  // going back keeps the last picture
  EXPECT_EQ(picture->version(), version);
  EXPECT_EQ(video.pictureAt(5), picture);
  EXPECT_TRUE(video.ended());
}

TEST(VideoDecoder, AFileThatIsNoVideoGivesAClearErrorAndNothingElse) {
  testsupport::TempFolder folder;
  const std::string text = folder.str() + "/notes.avi";
  engine::FileStore::writeAllText(text, "RIFF but not really a video");
  // One file that exists without holding a video, and one path where there is no file.
  for (const std::string& path : {text, folder.str() + "/missing.mp4"}) {
    host::VideoDecoder video(path);
    EXPECT_FALSE(video.isOpen()) << path;
    EXPECT_FALSE(video.error().empty()) << path;
    EXPECT_EQ(video.pictureAt(1), nullptr);
    EXPECT_EQ(video.width(), 0);
  }
}

}  // namespace
