#include "platform/media/avi/repair/av_remux.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/avutil.h>
}

#include <algorithm>
#include <memory>
#include <mutex>

#include "platform/media/avi/repair/av_file_io.h"
#include "platform/media/avi/repair/avi_layout.h"

namespace orv::media {
namespace {

// The libraries speak to the terminal unless told not to; the program has no log.
void QuietLibraries() {
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_QUIET); });
}

struct FormatCloser {
    void operator()(AVFormatContext* format) const { avformat_close_input(&format); }
};
using InputFormat = std::unique_ptr<AVFormatContext, FormatCloser>;

struct OutputCloser {
    void operator()(AVFormatContext* format) const { avformat_free_context(format); }
};
using OutputFormat = std::unique_ptr<AVFormatContext, OutputCloser>;

struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
using Packet = std::unique_ptr<AVPacket, PacketFree>;

// Opens the AVI that io reads and learns its streams; null when it is no AVI.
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
    format->flags |= AVFMT_FLAG_CUSTOM_IO;
    io.WatchFormat(format);
    if (avformat_open_input(&format, "", av_find_input_format("avi"), nullptr) < 0) {
        return nullptr;  // the call has freed the context
    }
    InputFormat input(format);
    if (avformat_find_stream_info(format, nullptr) < 0 || io.Stopped()) {
        return nullptr;
    }
    return input;
}

// Decodes one sound stream only to count its samples.
class SoundCounter {
  public:
    explicit SoundCounter(const AVCodecParameters* parameters) {
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        context_ = codec != nullptr ? avcodec_alloc_context3(codec) : nullptr;
        frame_ = av_frame_alloc();
        if (context_ == nullptr || frame_ == nullptr ||
            avcodec_parameters_to_context(context_, parameters) < 0 ||
            avcodec_open2(context_, codec, nullptr) < 0) {
            avcodec_free_context(&context_);
        }
    }
    ~SoundCounter() {
        avcodec_free_context(&context_);
        av_frame_free(&frame_);
    }
    SoundCounter(const SoundCounter&) = delete;
    SoundCounter& operator=(const SoundCounter&) = delete;

    // Sends the packet (null: the end) and returns the samples that came out.
    int64_t Decode(const AVPacket* packet) {
        if (context_ == nullptr) {
            return 0;
        }
        int64_t samples = 0;
        int sent = avcodec_send_packet(context_, packet);
        while (true) {
            const int received = avcodec_receive_frame(context_, frame_);
            if (received == 0) {
                samples += frame_->nb_samples;
                av_frame_unref(frame_);
                continue;
            }
            if (received == AVERROR(EAGAIN) && sent == AVERROR(EAGAIN)) {
                sent = avcodec_send_packet(context_, packet);
                continue;
            }
            break;  // a damaged packet gives no samples and does not stop the count
        }
        return samples;
    }

  private:
    AVCodecContext* context_ = nullptr;
    AVFrame* frame_ = nullptr;
};

// Counts what the packets of a file hold, stream by stream.
class Tallier {
  public:
    explicit Tallier(const AVFormatContext* format) {
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream* stream = format->streams[i];
            const AVCodecParameters* parameters = stream->codecpar;
            StreamTally tally;
            tally.video = parameters->codec_type == AVMEDIA_TYPE_VIDEO;
            tally.codecId = parameters->codec_id;
            tally.codecTag = parameters->codec_tag;
            tally.sampleRate = parameters->sample_rate;
            tally.samplesPerFrame = parameters->frame_size;
            const bool sound = parameters->codec_type == AVMEDIA_TYPE_AUDIO;
            result_.onlyPictureAndSound = result_.onlyPictureAndSound && (tally.video || sound);
            result_.streams.push_back(tally);
            counters_.push_back(sound ? std::make_unique<SoundCounter>(parameters) : nullptr);
            timeBases_.push_back(stream->time_base);
            lastDts_.push_back(AV_NOPTS_VALUE);
        }
        result_.readable = !result_.streams.empty();
    }

    void Add(const AVPacket& packet) {
        const auto index = static_cast<size_t>(packet.stream_index);
        if (index >= result_.streams.size() || packet.size <= 0) {
            return;
        }
        StreamTally& tally = result_.streams[index];
        ++tally.frames;
        tally.bytes += packet.size;
        if (counters_[index] != nullptr) {
            tally.samples += counters_[index]->Decode(&packet);
        }
        if (packet.dts != AV_NOPTS_VALUE) {
            lastDts_[index] = std::max(lastDts_[index], packet.dts);
        }
    }

    // What has been counted so far, the samples still inside the decoders left out.
    const AviTally& SoFar() const { return result_; }

    // The count, once every packet has been added; the decoders give up what they hold.
    const AviTally& Finish() {
        if (finished_) {
            return result_;
        }
        finished_ = true;
        for (size_t i = 0; i < result_.streams.size(); ++i) {
            StreamTally& tally = result_.streams[i];
            if (counters_[i] != nullptr) {
                tally.samples += counters_[i]->Decode(nullptr);
                tally.seconds =
                    tally.sampleRate > 0 ? double(tally.samples) / tally.sampleRate : 0.0;
            } else if (lastDts_[i] != AV_NOPTS_VALUE) {
                tally.seconds = double(lastDts_[i] + 1) * av_q2d(timeBases_[i]);
            }
        }
        return result_;
    }

  private:
    AviTally result_;
    std::vector<std::unique_ptr<SoundCounter>> counters_;
    std::vector<AVRational> timeBases_;
    std::vector<int64_t> lastDts_;
    bool finished_ = false;
};

// The new file, its streams copied from the input's.
OutputFormat OpenOutput(const AVFormatContext* input, AvFileIo& io) {
    AVFormatContext* raw = nullptr;
    if (io.Context() == nullptr ||
        avformat_alloc_output_context2(&raw, nullptr, "avi", nullptr) < 0) {
        return nullptr;
    }
    OutputFormat output(raw);
    raw->pb = io.Context();
    raw->flags |= AVFMT_FLAG_CUSTOM_IO;
    raw->strict_std_compliance = FF_COMPLIANCE_UNOFFICIAL;  // keep the tags the file had
    io.WatchFormat(raw);
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* from = input->streams[i];
        AVStream* to = avformat_new_stream(raw, nullptr);
        if (to == nullptr || avcodec_parameters_copy(to->codecpar, from->codecpar) < 0) {
            return nullptr;
        }
        AVCodecParameters* parameters = to->codecpar;
        parameters->codec_tag = from->codecpar->codec_tag;
        if (parameters->codec_type == AVMEDIA_TYPE_VIDEO) {
            to->time_base = from->time_base;  // one unit a frame, as the file had it
            to->avg_frame_rate = from->avg_frame_rate;
        } else if (parameters->sample_rate > 0) {
            to->time_base = AVRational{1, parameters->sample_rate};
            const int bits = av_get_bits_per_sample(parameters->codec_id);
            if (parameters->bit_rate <= 0 && bits > 0) {
                parameters->bit_rate =
                    int64_t{parameters->sample_rate} * parameters->ch_layout.nb_channels * bits;
            }
        }
    }
    if (int r = avformat_write_header(raw, nullptr); r < 0) {
        fprintf(stderr, "hdr %d\n", r);
        return nullptr;
    }
    return output;
}

// Where each output stream's timeline has got to, in its own time base.
struct Timeline {
    std::vector<int64_t> lastDts;
};

// Writes the packet (which the call takes) in its place; samplesBefore: the sound samples
// decoded from its stream before it.
bool WritePacket(AVFormatContext* output, int64_t samplesBefore, Timeline* timeline,
                 AVPacket* packet) {
    const auto index = static_cast<size_t>(packet->stream_index);
    const AVStream* stream = output->streams[index];
    int64_t dts = AV_NOPTS_VALUE;
    if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO && stream->codecpar->sample_rate > 0) {
        // Sound has no times in an AVI: its place in the stream is its time. The samples
        // decoded so far put it into order with the pictures.
        dts = av_rescale_q(samplesBefore, AVRational{1, stream->codecpar->sample_rate},
                           stream->time_base);
    } else if (packet->dts != AV_NOPTS_VALUE) {
        dts = packet->dts;  // already in the output's time base
    }
    const int64_t last = timeline->lastDts[index];
    if (last != AV_NOPTS_VALUE && (dts == AV_NOPTS_VALUE || dts <= last)) {
        dts = last + 1;
    }
    if (dts == AV_NOPTS_VALUE) {
        dts = 0;
    }
    timeline->lastDts[index] = dts;
    packet->dts = dts;
    packet->pts = dts;
    packet->duration = 0;
    packet->pos = -1;
    const int r = av_interleaved_write_frame(output, packet);
    if (r) fprintf(stderr, "write %d dts %ld st %zu\n", r, (long)dts, index);
    return r == 0;
}

// Holds each picture on its last frame (empty chunks: "no change") until the longest sound
// ends, so that the file's picture is as long as its sound.
bool HoldPicturesToTheSoundsEnd(AVFormatContext* output, const AviTally& input,
                                Timeline* timeline) {
    double soundEnd = 0;
    for (const StreamTally& stream : input.streams) {
        soundEnd = stream.video ? soundEnd : std::max(soundEnd, stream.seconds);
    }
    Packet empty(av_packet_alloc());
    if (empty == nullptr) {
        return false;
    }
    for (unsigned i = 0; i < output->nb_streams; ++i) {
        const AVStream* stream = output->streams[i];
        if (stream->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
            timeline->lastDts[i] == AV_NOPTS_VALUE) {
            continue;
        }
        const double frame = av_q2d(stream->time_base);
        while (double(timeline->lastDts[i] + 1) * frame + frame / 2 < soundEnd) {
            av_packet_unref(empty.get());
            empty->stream_index = static_cast<int>(i);
            empty->dts = empty->pts = ++timeline->lastDts[i];
            if (av_interleaved_write_frame(output, empty.get()) != 0) {
                return false;
            }
        }
    }
    return true;
}

bool CopyPackets(AVFormatContext* input, const AvFileIo& in, AVFormatContext* output,
                 Tallier* tallier) {
    Timeline timeline{std::vector<int64_t>(output->nb_streams, AV_NOPTS_VALUE)};
    Packet packet(av_packet_alloc());
    if (packet == nullptr) {
        return false;
    }
    while (av_read_frame(input, packet.get()) >= 0) {
        const auto index = static_cast<unsigned>(packet->stream_index);
        if (index >= output->nb_streams || packet->size <= 0) {
            av_packet_unref(packet.get());
            continue;
        }
        if (packet->dts != AV_NOPTS_VALUE) {
            packet->dts = av_rescale_q(packet->dts, input->streams[index]->time_base,
                                       output->streams[index]->time_base);
        }
        const int64_t samplesBefore = tallier->SoFar().streams[index].samples;
        tallier->Add(*packet);
        if (!WritePacket(output, samplesBefore, &timeline, packet.get())) {
            return false;
        }
    }
    // The end of what can be read; a pass that was stopped is no copy.
    return !in.Stopped() && HoldPicturesToTheSoundsEnd(output, tallier->Finish(), &timeline);
}

}  // namespace

AviTally TallyAvi(int fd, const KeepGoing& keepGoing) {
    AvFileIo io(fd, AvFileIo::Direction::kRead, keepGoing);
    InputFormat input = OpenInput(io);
    if (input == nullptr) {
        return {};
    }
    Tallier tallier(input.get());
    Packet packet(av_packet_alloc());
    while (packet != nullptr && av_read_frame(input.get(), packet.get()) >= 0) {
        tallier.Add(*packet);
        av_packet_unref(packet.get());
    }
    return io.Stopped() || packet == nullptr ? AviTally{} : tallier.Finish();
}

bool RemuxAvi(int inFd, int outFd, const KeepGoing& keepGoing, AviTally* input) {
    *input = {};
    uint64_t readSoFar = 0;
    uint64_t readTotal = 0;
    const KeepGoing reading = [&](uint64_t done, uint64_t total) {
        readSoFar = done;
        readTotal = total;
        return keepGoing(done, total);
    };
    const KeepGoing writing = [&](uint64_t, uint64_t) { return keepGoing(readSoFar, readTotal); };
    AvFileIo in(inFd, AvFileIo::Direction::kRead, reading);
    InputFormat inputFormat = OpenInput(in);
    if (inputFormat == nullptr) {
        return false;
    }
    Tallier tallier(inputFormat.get());
    *input = tallier.SoFar();  // the streams, should the copy fail
    if (!input->onlyPictureAndSound) {
        return false;
    }
    AvFileIo out(outFd, AvFileIo::Direction::kWrite, writing);
    OutputFormat output = OpenOutput(inputFormat.get(), out);
    if (output == nullptr) {
        return false;
    }
    const bool copied = CopyPackets(inputFormat.get(), in, output.get(), &tallier);
    *input = tallier.Finish();
    if (!copied || av_write_trailer(output.get()) != 0 || out.Stopped()) {
        return false;
    }
    avio_flush(out.Context());
    return DescribeSoundAsTheMultiplexerDoes(outFd, *input);
}

}  // namespace orv::media
