#ifndef VELMORA_PLATFORM_VIDEO_FILE_SOURCE_H
#define VELMORA_PLATFORM_VIDEO_FILE_SOURCE_H

// The video file read with FFmpeg's libraries (video_file.h), its work in
// three files: opening the file and sizing its stream (video_file.cpp),
// decoding and converting its frames (video_decoding.cpp), and following
// its stream when the program table or the codec changes mid-way
// (video_stream_changes.cpp). Only those include this.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "platform/media/capture_source.h"
#include "platform/media/packet_sizes.h"
#include "platform/media/picture_size.h"
#include "platform/media/video_file.h"

namespace velmora {
namespace libav_video {

// Frames up to this many pixels are converted to B, G, R at their full size
// and scaled afterwards, as they always were (so recorded footage gives the
// same frames, byte for byte); larger ones are scaled to the camera's view
// in the same pass as the colour conversion, never held in B, G, R at full
// size.
constexpr int64_t kConvertedWholeUpTo = 1920 * 1080;

// Codecs whose frames take a core a second or more to decode at 4K (JPEG
// 2000: about 1.7 s a 4K frame, a quarter of that at 1080p), where even a
// replay would wait seconds a frame, and a decoder thread holds its frame
// and the codec's working buffers for that long: such a stream is read up
// to 1080p and refused above.
inline bool slowToDecode(AVCodecID codec) { return codec == AV_CODEC_ID_JPEG2000; }
constexpr PictureLimit kSlowCodecFrameLimit{1920, 1080};

// Opening a video reads at most this much of the file and of its time to
// find its streams' parameters (FFmpeg's own defaults, made ours here so
// that no format widens them), and gives up after kVideoOpeningSeconds, or
// at once on a termination signal. Reading on is never timed: a video is as
// long as it is.
constexpr int64_t kProbeBytes = 5000000;
constexpr int64_t kProbeMicros = 5000000;

// A run of failed reads this long (ten seconds of a 30 fps video) is taken
// as the end of the stream.
constexpr long kMaxFailedReads = 300;

inline bool usableRate(double fps) { return fps > 0.5 && fps < 1000.0; }

inline double rational(AVRational r) { return r.den ? static_cast<double>(r.num) / r.den : 0.0; }

// "8.8 million (4096x2160)" for messages.
inline std::string describeFrameLimit(const PictureLimit& limit) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.1f million (%dx%d)", limit.pixels() / 1e6, limit.width,
                limit.height);
  return buf;
}

struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

class LibavVideoSource : public CaptureSource {
 public:
  LibavVideoSource(std::string path, double fov, VideoClock clock)
      : path_(std::move(path)), fov_(fov), clock_(std::move(clock)) {}
  ~LibavVideoSource() override;

  bool open(platform::Failure& failure);

 private:
  // Opens the file from byte `from` on, chooses its video stream and sizes
  // it (the first packets read for that wait in pending_).
  bool demux(int64_t from, platform::Failure& failure);

  // FFmpeg's probing of `f`'s streams, which may decode a frame or two of
  // each, on one thread, within the same bound on a frame's size as ours.
  static int findStreamInfo(AVFormatContext* f);

  // Why FFmpeg could not open the file (`code`, and the last line it
  // logged), in a user's words: an empty file, one FFmpeg finds no format
  // in by its contents (whatever its name says), an MP4 whose index was
  // never written (a recording cut short), or FFmpeg's own reason.
  std::string unreadableFile(int code, const std::string& said) const;
  // Whether FFmpeg knows the file's format by its first bytes alone (its
  // name left out: a text file named .mp4 is taken for an MP4 by its name).
  bool formatByContents() const;

  // The decoder for `st`, whose frames were sized at streamPixels_ and whose
  // first packet is `first` (when read).
  bool openDecoder(const AVStream* st, const AVPacket* first);

 public:
  // A frame the decoder cannot return fails one read, and the next read goes
  // on with the frame after it. At the end of the stream, the frames the
  // container counted and did not give could not be read either; a count
  // worked out from the stream's span is a guess, and fewer frames than
  // guessed are none unreadable.
  bool next(CaptureFrame& frame) override;
  // A frame passed over is decoded (the next ones depend on it) but neither
  // converted nor scaled: at 4K that saves some 15 to 25 ms of a core.
  bool nextOneIn(long every, CaptureFrame& frame, bool& made) override;
  // The decoder still has to go through the frame (the next ones depend on
  // it), but it is neither converted nor scaled.
  bool skip() override;
  double framesPerSecond() const override { return fps_; }
  long frameCount() const override { return count_; }
  long unreadableFrames() const override { return unreadable_; }
  std::string endedEarly() const override { return endedEarly_; }

 private:
  enum class Outcome { Frame, Failed, End };

  static const PictureLimit& frameLimit(AVCodecID codec);

  // The decoder's own bound: the limit's pixels with room for the coded
  // size's alignment (a 2160-row frame is coded as 2176 rows). The stream
  // is sized before and as it is read; this stops a stream whose size
  // changes where no header tells.
  static int64_t decoderMaxPixels(AVCodecID codec);

  // The reference frames an H.264 stream keeps, as its decoder reads them
  // from the sequence header when it decodes the stream's first packet
  // (whatever the container says); 0 for other codecs or when that fails.
  // Decoded here alone and let go, before the stream's decoder holds a
  // frame.
  static int h264ReferenceFrames(const AVCodecParameters* par, const AVPacket* first);

  // While the video opens: a termination signal, or the opening's time up.
  static int openingInterrupted(void* self);
  bool openingStopped() const;
  // A signal's stop, or a fault when the time was up.
  platform::Failure stoppedWhileOpening() const;

  // The first video stream (a cover picture is no video) unless one was
  // chosen already; every other stream discarded.
  void chooseStream();
  // Whether stream `i` may take over from the one read: the video streams
  // of a file whose program table can change as it is read (an MPEG-TS), kept
  // demuxed once the streams are probed, never decoded unless it does.
  bool mayReplace(int i) const;
  // Whether a program of the file lists stream `i` as its table stands now.
  bool listed(int i) const;
  // A packet of another stream than the one read, in a file whose program
  // table no longer lists ours: a video stream the table lists takes over
  // (nextStream_) when its frames are within the limit and have a decoder.
  // One that cannot be read ends the reading where the stream read ends,
  // saying from which frame on and why (stopped_): the stream read goes on
  // meanwhile, as the demuxer may still give frames of it, held until the
  // end of the file. (A program left with no video is told at the end.)
  void programChanged(const AVPacket* packet);
  std::function<std::string(long)> undecodable(AVCodecID codec) const;
  bool refused(int i) const;
  bool holdsSound() const;

  // Reading goes on with stream nextStream_, whose first packet is the first
  // of pending_, once the frames of the one before are out of the decoder.
  // False when its decoder cannot be opened: the reading ends there.
  bool switchStream();

  // "video too large: ..." for a stream of `width` x `height` frames; `from`
  // names the frame they start at when not the first.
  std::string tooLarge(int width, int height, long from) const;
  std::string tooLarge(AVCodecID codec, int width, int height, long from) const;

  // Sized by the stream's first packet; the container's word is taken only
  // when the stream does not tell. The packets read meanwhile are decoded
  // first.
  bool sizeAllowed(std::string& error);

  // Rate, frame count and start as the container gives them. A rate no
  // camera has (none, or a frame every few seconds) gives frame times to
  // match: the frames then come at their place at the standard rate.
  void readTiming(AVStream* st);

  // How long the video stream runs, in seconds, for a container that keeps
  // no count of its frames: the stream's own span where FFmpeg gives it,
  // the container's otherwise; 0 when neither is known.
  double streamSeconds(const AVStream* st) const;

  // How long the video stream itself runs, in seconds, by what the file
  // says before it is read (its header's span of the stream, Matroska's tag
  // of the track's span, the container's only when the video is its one
  // stream, as sound may run on past the picture); 0 when the file tells
  // none (an MPEG-TS, whose span FFmpeg works out from its last timestamps,
  // tells nothing of what is missing after them).
  double ownSeconds(const AVStream* st) const;

  // Frames the stream's own timestamps say are missing before packet `p`:
  // its decoding time further from the last packet's than that packet's
  // duration (bytes gone or zeroed, the demuxer reading on where the
  // stream is whole again), where FFmpeg found the stream damaged: its
  // demuxer's error lines as it read the file, a packet it flagged in the second before, a frame the decoder failed or
  // flagged before the first one after, or the packets after it giving no
  // frame. (Timestamps may jump alone: an MPEG-TS joined from two, a rate
  // that varies in a container that keeps no frame's duration.) They are counted once the decoder gives the first frame after
  // them (countGaps), so that the frames before keep their index.
  void noteGap(const AVPacket* p);
  // The gaps before `frame`, as the decoder gives it, or all of them at
  // the end (null).
  void countGaps(const AVFrame* frame);
  // At the end of the stream: how far its packets got against its own
  // length (endedEarly_), and, where the container keeps no count of the
  // frames, the frames that were to come.
  void countEnd();

  // The frames of the clip an edit list makes of the stream (a clip trimmed
  // on a phone): those the demuxer's index keeps to be shown, the ones it
  // decodes only for others left out; -1 when it has none of those.
  static long framesInEdits(AVStream* st);

  // Quarter turns the stream's display matrix asks for, clockwise.
  static int rotationOf(const AVStream* st);

  // The next packet of the video stream; null at the end of the file.
  Packet readPacket();
  // av_read_frame, read on where the demuxer asks to be called again while
  // it finds the stream again past damage; the error lines FFmpeg logs on
  // the way, and each such call, count in demuxerErrors_.
  int readFromFile(AVPacket* p);

  Outcome decodeOne();

  // A frame the decoder failed: in sending the packet at `sentAt` in the
  // file, or in receiving (-1). In a file whose streams may change as it
  // goes (an MPEG-TS, whose stream on one PID may change codec with the
  // program table, which the demuxer keeps to its first reading), the first
  // failure after a frame was read asks FFmpeg what the stream is from the
  // first packet after that frame: a codec of another kind is read on, once
  // the decoder has given out the frames before (resume).
  Outcome failed(int64_t sentAt);
  // Where the first packet sent after the last frame read lies in the file
  // (the packet at `sentAt`, when sending it failed, at the latest).
  int64_t firstPacketAfterFrames(int64_t sentAt) const;
  // Packets the decoder took and gave no frame for, even when drained (a
  // frame it dropped without a word): each is a frame that could not be
  // read, but the `readAgain` a change of codec reads anew.
  void countSwallowed(long readAgain);

  // The codec FFmpeg finds for the stream read when it opens the file anew
  // at byte `at`; none when it finds no such stream there.
  AVCodecID codecFrom(int64_t at) const;

  // Reads on from byte resumeFrom_, where the stream changed codec, as a
  // file of its own, its frames after the ones before. False when it cannot
  // be read from there: the reading ends, saying why.
  bool resume();

  // Decodes the next frame into frame_, counting the ones that fail on the
  // way; false at the end of the stream.
  bool decodeFrame();

  // The decoded frame's own time in the stream. A movie need not keep one
  // rate (the screen's own recordings keep each frame's capture time, gaps
  // included), so its place at the announced average rate would put its
  // frames at wrong times and wrong distances apart. Without a usable time
  // (none in the stream, or not after the frame before) the frame comes at
  // its place, or one average interval after the frame before when that is
  // later.
  int64_t presentationTime(int64_t byPlace);

  // frame_ brought to the camera frame. The colour conversion, too, has its
  // say on the error stream (a Motion JPEG's full-range pixel format is
  // "deprecated"), which is kept off it.
  bool convert(CaptureFrame& out, std::string& why);

  std::string path_;
  double fov_;
  VideoClock clock_;
  AVFormatContext* format_ = nullptr;
  AVCodecContext* decoder_ = nullptr;
  AVFrame* frame_ = nullptr;
  SwsContext* scale_ = nullptr;
  int stream_ = -1;
  int rotation_ = 0;
  int64_t streamPixels_ = 0;  // of a frame, as the stream was sized
  std::unique_ptr<PacketSizes> sizes_;
  std::string grewTo_;  // why reading stopped when the frames grew too large
  // Why reading stopped where the program changed, given the frames read.
  std::function<std::string(long)> stopped_;
  int nextStream_ = -1;       // the stream to read on with, once the decoder is drained
  int64_t nextPixels_ = 0;    // of its frames
  std::vector<int> previous_;  // streams read before a program change
  std::vector<int> refused_;   // streams a program change named, which could not be read
  bool probed_ = false;
  bool wasListed_ = false;  // whether a program listed the stream read (a change delists it)
  std::chrono::steady_clock::time_point openUntil_;
  bool opened_ = false;
  int declaredWidth_ = 0, declaredHeight_ = 0;  // by the container, before probing
  long packetsRead_ = 1;  // of the stream, the one sized at the opening included
  std::deque<Packet> pending_;
  std::vector<uint8_t> pixels_;
  double fps_ = 30.0;
  double timeBase_ = 0.0;
  int64_t start_ = 0;
  long count_ = -1;
  bool countEstimated_ = false;  // count_ from the stream's span, not a count it keeps
  double ownSeconds_ = 0.0;       // the stream's own length, 0 when not known
  int64_t lastDts_ = AV_NOPTS_VALUE;  // of the last packet of the stream, and its duration
  int64_t lastDuration_ = 0;
  bool restarted_ = false;  // whether the last packet's time went back from the one before
  int64_t corruptDts_ = AV_NOPTS_VALUE;  // of the last packet FFmpeg flagged as damaged
  int64_t packetsEnd_ = AV_NOPTS_VALUE;  // the furthest a packet's time and duration reach
  struct Gap {
    int64_t after;        // the time of the last packet before it
    int64_t before;       // the time of the first packet after it
    int64_t at;           // where that packet lies in the file, -1 when not known
    long missing;         // frames
    bool damaged;         // whether FFmpeg flagged a packet before it as damaged
    long unreadableThen;  // frames unreadable as it was found
  };
  std::deque<Gap> gaps_;
  long demuxerErrors_ = 0;   // error lines FFmpeg logged reading the file
  bool followTimes_ = true;  // false once read on from a change of codec
  std::string endedEarly_;
  long index_ = 0;
  long unreadable_ = 0;
  bool streamTimes_ = false;
  bool flushed_ = false;
  bool ended_ = false;
  int64_t lastTime_ = -1;
  // Packets sent to the decoder, and frames out of it, read or failed (a
  // decoder gives one for each packet); where the last packets sent lie in
  // the file, and the furthest of the frames out.
  static constexpr size_t kPositionsKept = 64;
  long sentToDecoder_ = 0, outOfDecoder_ = 0;
  std::deque<int64_t> sent_;
  int64_t maxFramePos_ = -1;
  bool checked_ = false;        // whether a failure since the last frame asked for a change
  int64_t failedSendAt_ = -1;   // the packet whose sending failed where the codec changed
  int64_t resumeFrom_ = -1;     // >= 0: the stream changes codec, read on once drained
  AVCodecID changedTo_ = AV_CODEC_ID_NONE;
  const AVInputFormat* previousFormat_ = nullptr;  // the file's, when read on from a change
  int64_t resumeAfter_ = 0;     // microseconds the frames after a change come after
  bool tooLargeFrames_ = false;  // whether the stream was refused for its frames' size
};

}  // namespace libav_video
}  // namespace velmora

#endif
