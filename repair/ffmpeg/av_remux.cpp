/*
 * Copies the picture and sound chunks of an AVI into a new, finished one without encoding anything
 * again. FFmpeg reads only the header, for codec parameters and time bases; WalkAviChunks finds
 * the chunks and hands them to ChunkWriter, which has Streams count each non-empty one, gives it a
 * time and writes it. Streams decodes sound merely to count samples, which place the sound in time
 * and tell how long the picture must last. The order is fixed: header, chunks, Finish, held
 * pictures, trailer, flush, then the sound headers through the descriptor.
 */
#include "repair/ffmpeg/av_remux.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/media/avi/repair/avi_layout.h"
#include "repair/ffmpeg/av_file_io.h"
#include "repair/sound_headers.h"

namespace orv::repair {
namespace {

// What FFmpeg reads of the input: its header lists, no more.
constexpr int64_t kHeaderProbeBytes = 1 << 16;

// The libraries speak to the terminal unless told not to; the program has no log.
void QuietLibraries() {
    // The log level belongs to the whole process, so setting it once serves each later repair on
    // whatever thread.
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

struct FormatCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
using InputFormat = std::unique_ptr<AVFormatContext, FormatCloser>;

struct OutputCloser {
    // Frees the format but not its pb, which belongs to the AvFileIo.
    void operator()(AVFormatContext* format) const { avformat_free_context(format); }
};
using OutputFormat = std::unique_ptr<AVFormatContext, OutputCloser>;

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// Opens the AVI that io reads and learns its streams from its header; null when it is no AVI.
InputFormat OpenInput(AvFileIo& io) {
    QuietLibraries();
    if (io.Context() == nullptr) {
        return nullptr;
    }
    AVFormatContext* format = avformat_alloc_context();
    if (format == nullptr) {
        return nullptr;
    }
    format->pb = io.Context();
    // Tells the library that pb is the caller's, so that closing the input does not close it too.
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    format->probesize = kHeaderProbeBytes;
    io.WatchFormat(format);
    // Naming the demuxer keeps FFmpeg from trying the file as some other format.
    if (avformat_open_input(&format, "", av_find_input_format("avi"), nullptr) < 0) {
        return nullptr;  // the call has freed the context
    }
    return InputFormat(format);
}

struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
using CodecContext = std::unique_ptr<AVCodecContext, CodecContextFree>;

// Decodes one sound stream only to count its samples.
class SoundCounter {
  public:
    explicit SoundCounter(const AVCodecParameters* parameters) {
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        context_.reset(codec != nullptr ? avcodec_alloc_context3(codec) : nullptr);
        frame_ = av_frame_alloc();
        if (context_ == nullptr || frame_ == nullptr ||
            avcodec_parameters_to_context(context_.get(), parameters) < 0 ||
            avcodec_open2(context_.get(), codec, nullptr) < 0) {
            // Without a working decoder the counter stays usable but counts nothing: Decode
            // returns 0, the stream's seconds stay 0, and it does not lengthen the picture.
            context_.reset();
        }
    }
    ~SoundCounter() { av_frame_free(&frame_); }
    SoundCounter(const SoundCounter&) = delete;
    SoundCounter& operator=(const SoundCounter&) = delete;

    // Sends the packet (null: the end) and returns the samples that came out.
    int64_t Decode(const AVPacket* packet) {
        if (context_ == nullptr) {
            return 0;
        }
        int64_t samples = 0;
        int sent = avcodec_send_packet(context_.get(), packet);
        while (true) {
            const int received = avcodec_receive_frame(context_.get(), frame_);
            if (received == 0) {
                samples += frame_->nb_samples;
                lastFrameSamples_ = frame_->nb_samples;
                av_frame_unref(frame_);
                continue;
            }
            // The decoder was too full to take the packet. Its frames have now been drained, so
            // the same packet is sent again; otherwise its samples would be missing from the
            // count.
            if (received == AVERROR(EAGAIN) && sent == AVERROR(EAGAIN)) {
                sent = avcodec_send_packet(context_.get(), packet);
                continue;
            }
            break;  // a damaged packet gives no samples and does not stop the count
        }
        return samples;
    }
    // 0 when the codec has no fixed frame size; Finish then falls back on the size of the last
    // frame decoded.
    int FrameSamples() const { return context_ != nullptr ? context_->frame_size : 0; }
    int LastFrameSamples() const { return lastFrameSamples_; }

  private:
    CodecContext context_;
    AVFrame* frame_ = nullptr;
    int lastFrameSamples_ = 0;
};

struct ParserClose {
    void operator()(AVCodecParserContext* parser) const { av_parser_close(parser); }
};

// Tells a picture that starts a group (a key frame) from one that builds on those before it;
// codecs whose every picture stands alone need no look.
class KeyFrames {
  public:
    explicit KeyFrames(const AVCodecParameters* parameters) {
        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters->codec_id);
        if (descriptor != nullptr && (descriptor->props & AV_CODEC_PROP_INTRA_ONLY) != 0) {
            // Leaves parser_ null, which IsKey answers with true for each picture.
            return;
        }
        parser_.reset(av_parser_init(parameters->codec_id));
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        context_.reset(avcodec_alloc_context3(codec));
        if (parser_ == nullptr || context_ == nullptr ||
            avcodec_parameters_to_context(context_.get(), parameters) < 0) {
            // A codec without a usable parser is treated like one whose pictures stand alone: each
            // counts as a key frame.
            parser_.reset();
            return;
        }
        // One chunk is one whole picture, so the parser must not hold data back while it looks for
        // the start of the next.
        parser_->flags |= PARSER_FLAG_COMPLETE_FRAMES;
    }

    bool IsKey(const uint8_t* data, int size) {
        if (parser_ == nullptr) {
            return true;
        }
        uint8_t* out = nullptr;
        int outSize = 0;
        // Only the key_frame mark that parsing leaves behind is used, not the output. The parser
        // may keep headers from earlier pictures, so pictures must be passed in the order of the
        // file.
        av_parser_parse2(parser_.get(), context_.get(), &out, &outSize, data, size, AV_NOPTS_VALUE,
                         AV_NOPTS_VALUE, 0);
        return parser_->key_frame != 0;  // -1: the parser cannot tell; taken as a key frame
    }

  private:
    std::unique_ptr<AVCodecParserContext, ParserClose> parser_;
    CodecContext context_;
};

// The input's streams as the copy describes and counts them.
class Streams {
  public:
    explicit Streams(const AVFormatContext* format) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* stream = format->streams[i];
            const AVCodecParameters* parameters = stream->codecpar;
            StreamTally tally;
            tally.video = parameters->codec_type == AVMEDIA_TYPE_VIDEO;
            tally.codecId = parameters->codec_id;
            tally.codecTag = parameters->codec_tag;
            tally.sampleRate = parameters->sample_rate;
            const bool sound = parameters->codec_type == AVMEDIA_TYPE_AUDIO;
            // Once false it stays false: a single stream of another kind makes RemuxAvi return
            // before it writes anything.
            tally_.onlyPictureAndSound = tally_.onlyPictureAndSound && (tally.video || sound);
            tally_.streams.push_back(tally);
            kinds_.push_back(tally.video ? StreamKind::kPicture
                             : sound     ? StreamKind::kSound
                                         : StreamKind::kOther);
            // sound_ and keys_ get an entry for every stream, null where it does not apply, so
            // that one stream index fits all the vectors here.
            sound_.push_back(sound ? std::make_unique<SoundCounter>(parameters) : nullptr);
            keys_.push_back(tally.video ? std::make_unique<KeyFrames>(parameters) : nullptr);
            timeBases_.push_back(stream->time_base);
        }
        tally_.readable = !tally_.streams.empty();
    }

    const std::vector<StreamKind>& Kinds() const { return kinds_; }
    const AviTally& SoFar() const { return tally_; }
    bool IsKey(unsigned stream, const uint8_t* data, int size) {
        return keys_[stream] == nullptr || keys_[stream]->IsKey(data, size);
    }

    // Counts the packet of a stream; the samples of a sound stream decoded before it in
    // *samplesBefore.
    void Add(const AVPacket& packet, int64_t* samplesBefore) {
        const auto index = static_cast<size_t>(packet.stream_index);
        StreamTally& tally = tally_.streams[index];
        *samplesBefore = tally.samples;
        ++tally.frames;
        tally.bytes += packet.size;
        if (sound_[index] != nullptr) {
            // A decoder may give samples out later than the packet that held them, so this count
            // can lag behind the packets until Finish drains it.
            tally.samples += sound_[index]->Decode(&packet);
        }
    }

    // The count, once every packet has been added; the decoders give up what they hold.
    const AviTally& Finish(const std::vector<int64_t>& pictureChunks) {
        for (size_t i = 0; i < tally_.streams.size(); ++i) {
            StreamTally& tally = tally_.streams[i];
            if (sound_[i] != nullptr) {
                // The null packet puts the decoder into draining, after which it takes no more
                // packets; so Finish is called once, after the last Add.
                tally.samples += sound_[i]->Decode(nullptr);
                tally.samplesPerFrame = sound_[i]->FrameSamples() > 0
                                            ? sound_[i]->FrameSamples()
                                            : sound_[i]->LastFrameSamples();
                tally.seconds =
                    tally.sampleRate > 0 ? double(tally.samples) / tally.sampleRate : 0.0;
            } else if (tally.video) {
                // Empty chunks count too, since each lasts one frame: 250 chunks at a time base of
                // 1/25 make 10 seconds.
                tally.seconds = double(pictureChunks[i]) * av_q2d(timeBases_[i]);
            }
        }
        return tally_;
    }

  private:
    AviTally tally_;
    std::vector<StreamKind> kinds_;
    std::vector<std::unique_ptr<SoundCounter>> sound_;
    std::vector<std::unique_ptr<KeyFrames>> keys_;
    std::vector<AVRational> timeBases_;
};

// The new file, its streams copied from the input's.
OutputFormat OpenOutput(const AVFormatContext* input, AvFileIo& io) {
    AVFormatContext* raw = nullptr;
    if (io.Context() == nullptr ||
        avformat_alloc_output_context2(&raw, nullptr, "avi", nullptr) < 0) {
        return nullptr;
    }
    // Owned from here on, so each early return below frees the half-made output.
    OutputFormat output(raw);
    raw->pb = io.Context();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;  // keep the tags the file had
    io.WatchFormat(raw);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* from = input->streams[i];
        // Streams are made in the input's order, so a stream index means the same in the walk, in
        // Streams and in the output.
        AVStream* to = avformat_new_stream(raw, nullptr);
        if (to == nullptr || avcodec_parameters_copy(to->codecpar, from->codecpar) < 0) {
            return nullptr;
        }
        AVCodecParameters* parameters = to->codecpar;
        parameters->codec_tag = from->codecpar->codec_tag;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            to->time_base = from->time_base;  // one unit a frame, as the file had it
            // The frame rate is the time base turned over: 1/25 second a frame gives 25/1.
            to->avg_frame_rate = av_inv_q(from->time_base);
        } else if (parameters->sample_rate > 0) {
            to->time_base = AVRational{1, parameters->sample_rate};
            const int bits = av_get_bits_per_sample(parameters->codec_id);
            // Fills in a missing bit rate where the codec has a fixed sample size: 48000 Hz, 2
            // channels and 16 bits give 1536000. For other codecs bits is 0 and the rate stays as
            // the file had it.
            if (parameters->bit_rate <= 0 && bits > 0) {
                parameters->bit_rate =
                    int64_t{parameters->sample_rate} * parameters->ch_layout.nb_channels * bits;
            }
        }
    }
    // The multiplexer may replace the streams' time bases here, so ChunkWriter reads them from the
    // output's streams afterwards and not from the values set above.
    if (avformat_write_header(raw, nullptr) < 0) {
        return nullptr;
    }
    return output;
}

// Writes the input's chunks, as the walk finds them, into the output in their order.
class ChunkWriter {
  public:
    ChunkWriter(AVFormatContext* output, Streams* streams)
        : output_(output),
          streams_(streams),
          lastDts_(output->nb_streams, AV_NOPTS_VALUE),
          pictureChunks_(output->nb_streams, 0),
          packet_(av_packet_alloc()) {}

    bool Write(const AviChunk& chunk) {
        if (packet_ == nullptr || chunk.stream >= output_->nb_streams) {
            return false;
        }
        const AVStream* stream = output_->streams[chunk.stream];
        const bool picture = stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO;
        int64_t dts = AV_NOPTS_VALUE;
        // The number is taken before the test for emptiness. Of picture, empty, picture, numbered
        // 0, 1 and 2, only 0 and 2 become packets, so the second picture stays two frames after
        // the first.
        if (picture) {
            dts = pictureChunks_[chunk.stream]++;  // an empty chunk holds its place in time
        }
        if (chunk.size == 0) {
            return true;  // the multiplexer writes the gap as such
        }
        // The one packet is used again for each chunk; av_new_packet does not free what it held
        // before.
        av_packet_unref(packet_.get());
        // Copying into a packet of its own also gives the data the zeroed padding that FFmpeg's
        // decoders require behind it.
        if (av_new_packet(packet_.get(), static_cast<int>(chunk.size)) < 0) {
            return false;
        }
        std::copy(chunk.data, chunk.data + chunk.size, packet_->data);
        packet_->stream_index = static_cast<int>(chunk.stream);
        int64_t samplesBefore = 0;
        // Must come before the time is worked out, because it yields the samples counted ahead of
        // this chunk.
        streams_->Add(*packet_, &samplesBefore);
        // With 11520 samples before it and a stream time base of 1152/48000, a chunk at 48000 Hz
        // gets dts 10. Sound without a sample rate keeps AV_NOPTS_VALUE, and WriteAt numbers it 0,
        // 1, 2 and so on.
        if (!picture && stream->codecpar->sample_rate > 0) {
            // Sound has no times in an AVI: its place in the stream is its time.
            dts = av_rescale_q(samplesBefore, AVRational{1, stream->codecpar->sample_rate},
                               stream->time_base);
        }
        const bool key =
            !picture || streams_->IsKey(chunk.stream, chunk.data, static_cast<int>(chunk.size));
        packet_->flags = key ? AV_PKT_FLAG_KEY : 0;
        return WriteAt(dts);
    }

    // Holds each picture on its last frame (empty chunks: "no change") until the longest
    // sound ends, so that the file's picture is as long as its sound.
    bool HoldPicturesToTheSoundsEnd(const AviTally& input) {
        double soundEnd = 0;
        for (const StreamTally& stream : input.streams) {
            soundEnd = stream.video ? soundEnd : std::max(soundEnd, stream.seconds);
        }
        for (unsigned i = 0; i < output_->nb_streams; ++i) {
            const AVStream* stream = output_->streams[i];
            // A picture stream with nothing written has no last frame to hold.
            if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
                lastDts_[i] == AV_NOPTS_VALUE) {
                continue;
            }
            const double frame = av_q2d(stream->time_base);
            // The left side is the picture's end plus half a frame, so a shortfall of half a frame
            // or less is left. At 1/25 with last dts 249 the picture ends at 10.00; for sound
            // ending at 10.09, dts 250 and 251 are added, and it stops at 10.08.
            while (double(lastDts_[i] + 1) * frame + frame / 2 < soundEnd) {
                // Resets the packet to no data and default fields, so the stream index has to be
                // set again after it.
                av_packet_unref(packet_.get());
                packet_->stream_index = static_cast<int>(i);
                if (!WriteAt(lastDts_[i] + 1)) {
                    return false;
                }
            }
        }
        return true;
    }

    const std::vector<int64_t>& PictureChunks() const { return pictureChunks_; }

  private:
    bool WriteAt(int64_t dts) {
        const auto index = static_cast<size_t>(packet_->stream_index);
        const int64_t last = lastDts_[index];
        // Keeps dts strictly rising within a stream, since libavformat refuses a packet that does
        // not advance. With 7 written last, another 7 goes out as 8; this happens to sound when
        // the decoder gave no samples for the packet before.
        if (last != AV_NOPTS_VALUE && (dts == AV_NOPTS_VALUE || dts <= last)) {
            dts = last + 1;
        }
        if (dts == AV_NOPTS_VALUE) {
            dts = 0;
        }
        lastDts_[index] = dts;
        packet_->dts = dts;
        // An AVI stores no separate display time, so both stamps are the same.
        packet_->pts = dts;
        packet_->duration = 0;
        packet_->pos = -1;
        // Writes at once, without FFmpeg's own interleaving, so the chunks keep the order in which
        // the walk found them. The packet remains the writer's to reuse.
        return av_write_frame(output_, packet_.get()) >= 0;
    }

    AVFormatContext* output_;
    Streams* streams_;
    // For each stream the dts written last, or AV_NOPTS_VALUE before its first packet.
    std::vector<int64_t> lastDts_;
    // For each stream the picture chunks met so far, empty ones included; stays 0 for sound.
    std::vector<int64_t> pictureChunks_;
    Packet packet_;
};

}  // namespace

RemuxResult RemuxAvi(int inFd, int outFd, const KeepGoing& keepGoing) {
    RemuxResult result;
    const media::AviLayout layout = media::InspectAvi(inFd);
    if (layout.state == media::AviState::kNotAvi || layout.moviOffset == 0) {
        return result;
    }
    // A named object, because AvFileIo keeps a reference to it and a temporary would be gone after
    // the constructor.
    const KeepGoing header = [](uint64_t, uint64_t) { return true; };
    // Declared before the format that reads through it, so that it is destroyed after it; out and
    // output below depend on the same order.
    AvFileIo in(inFd, AvFileIo::Direction::kRead, header);
    InputFormat input = OpenInput(in);
    // The walk numbers chunks by the layout's streams and the writer looks them up among FFmpeg's,
    // so the two counts must agree.
    if (input == nullptr || input->nb_streams != layout.streams.size()) {
        return result;
    }
    Streams streams(input.get());
    // Stored already, so that a return before Finish still tells the caller what kinds of streams
    // the input holds.
    result.input = streams.SoFar();
    result.kinds = streams.Kinds();
    if (!result.input.readable || !result.input.onlyPictureAndSound) {
        return result;
    }
    // Writing itself is not interrupted: the caller's keepGoing goes to the walk alone, which
    // reports progress and can stop.
    const KeepGoing writing = [](uint64_t, uint64_t) { return true; };
    AvFileIo out(outFd, AvFileIo::Direction::kWrite, writing);
    OutputFormat output = OpenOutput(input.get(), out);
    if (output == nullptr) {
        return result;
    }
    ChunkWriter writer(output.get(), &streams);
    result.walked = WalkAviChunks(
        inFd, layout.moviOffset + 12, result.kinds,
        [&writer](const AviChunk& chunk) { return writer.Write(chunk); }, keepGoing);
    // Needed before the pictures are held: only now do the sound streams have their lengths in
    // seconds, with the decoders' last samples included.
    result.input = streams.Finish(writer.PictureChunks());
    // A stopped walk or a failed step returns before written is set from the last step, though the
    // tallies gathered so far are still handed back.
    if (result.walked.stopped || !writer.HoldPicturesToTheSoundsEnd(result.input) ||
        av_write_trailer(output.get()) != 0 || out.Stopped()) {
        return result;
    }
    // Bytes still in the context's buffer must reach the file first, because the next step works
    // on the descriptor directly.
    avio_flush(out.Context());
    result.written = DescribeSoundAsTheMultiplexerDoes(outFd, result.input);
    return result;
}

}  // namespace orv::repair
