#include "JobsimProcess.h"
#include "RatioReport.h"
#include "RecordingDialogs.h"
#include "RecordingPlayer.h"

#include "JobMessenger.h"
#include "MessageDocument.h"
#include "PlayerBinding.h"
#include "Trace.h"

#include <QApplication>
#include <QLineEdit>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <httplib.h>
#include <pugixml.hpp>

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <string>

namespace {

// One device command as the console composes it.
std::string queryQuality()
{
    MessageDocument doc;
    for (const auto& [name, value] : {std::pair{"NodeKey", "A3!B1!C1!D1"}, {"Command", "QueryQuality"},
                                      {"ServiceID", "V"}, {"DeviceLib", "HikLib"}, {"NetworkIP", "10.0.0.5"},
                                      {"NetworkPort", "8000"}, {"DeviceAccount", "admin"},
                                      {"DevicePassword", "12345"}, {"CameraType", "12"}})
        doc.SetValue(name, value, 0);
    return doc.GetXml();
}

// The job time-out both sides use for connecting, reading and writing.
constexpr int TimeoutSeconds = 30;

JobsimProcess& jobsim()
{
    static JobsimProcess process;
    return process;
}

void runOn(int processor)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(processor, &set);
    sched_setaffinity(0, sizeof set, &set);
}

// Starts jobsim on another processor than this one, and keeps this process
// on its own: the two sides of the round trip then share the machine alike,
// and neither waits for jobsim to be scheduled on its processor.
bool startJobsimBesideThisProcessor()
{
    const int own = sched_getcpu();
    cpu_set_t allowed;
    if (own < 0 || sched_getaffinity(0, sizeof allowed, &allowed) != 0)
        return false;
    int other = -1;
    for (int processor = 0; processor < CPU_SETSIZE && other < 0; ++processor)
        if (processor != own && CPU_ISSET(processor, &allowed))
            other = processor;
    if (other < 0)
        return false;
    runOn(other);
    jobsim(); // inherits the other processor
    runOn(own);
    return true;
}

// SubmitParameter and ShowMessage, as the window's buttons run them, with
// the trace the console always keeps. A request that fails ends the
// benchmark with its reason, which leaves the comparison without this side.
void roundTripsThroughTheForm(benchmark::State& state, Trace& trace)
{
    RecordingPlayer player;
    player.camera = "Camera 1";
    PlayerBinding binding(player);
    RecordingDialogs dialogs;
    QLineEdit serverIP("127.0.0.1");
    QLineEdit serverPort(QString::number(jobsim().port()));
    JobMessenger messenger(binding, dialogs, &serverIP, &serverPort, TimeoutSeconds, &trace);
    const std::string parameter = queryQuality();
    for (auto _ : state) {
        try {
            const std::string reply = messenger.SubmitParameter(parameter);
            benchmark::DoNotOptimize(messenger.ShowMessage(reply, true, "", ""));
        } catch (const std::exception& failure) {
            state.SkipWithError((std::string("the request failed: ") + failure.what()).c_str());
            break;
        }
    }
}

// The trace as the console keeps it without a trace file: in memory, its
// window closed.
void RoundTripThroughTheForm(benchmark::State& state)
{
    Trace trace;
    roundTripsThroughTheForm(state, trace);
}

// With the trace file set as well: every entry appended to it.
void RoundTripTraceFile(benchmark::State& state)
{
    QTemporaryDir folder;
    Trace trace;
    trace.writeTo(folder.filePath("trace.jsonl").toStdString(),
                  [&](const std::string& reason) { state.SkipWithError(("the trace file failed: " + reason).c_str()); });
    roundTripsThroughTheForm(state, trace);
}

void RoundTripBarePost(benchmark::State& state)
{
    // The same bytes the form sends.
    MessageDocument wrapper;
    wrapper.SetValue("MsgType", "ExecParameter", 0);
    wrapper.SetValue("Parameter", queryQuality(), 0);
    const std::string request = wrapper.GetXml();
    for (auto _ : state) {
        // A client per request, set as the console's HTTP module sets its own.
        httplib::Client client("127.0.0.1", jobsim().port());
        client.set_tcp_nodelay(true);
        client.set_keep_alive(false);
        client.set_connection_timeout(TimeoutSeconds);
        client.set_read_timeout(TimeoutSeconds);
        client.set_write_timeout(TimeoutSeconds);
        const auto result = client.Post("/", request, "text/xml; charset=utf-8");
        if (!result || result->status != 200) {
            state.SkipWithError(result ? ("the bare POST was answered " + std::to_string(result->status)).c_str()
                                       : ("the bare POST failed: " + httplib::to_string(result.error())).c_str());
            break;
        }
        benchmark::DoNotOptimize(result->body.size());
    }
}

constexpr int ReplyRows = 20;

void ReplyThroughMessageDocument(benchmark::State& state)
{
    for (auto _ : state) {
        MessageDocument reply;
        for (int row = 1; row <= ReplyRows; ++row) {
            reply.AddNew();
            reply.SetValue("PresetNo", std::to_string(row), 0);
            reply.SetValue("PresetName", "Preset " + std::to_string(row), 0);
            reply.Update();
        }
        const std::string text = reply.GetXml();
        MessageDocument read;
        read.LoadXml(text);
        const std::int32_t rows = read.GetRecordCount("Rows");
        std::size_t total = 0;
        for (std::int32_t row = 0; row < rows; ++row) {
            total += static_cast<std::size_t>(read.GetIntValue("PresetNo")) + read.GetValue("PresetName").size();
            read.MoveNext();
        }
        benchmark::DoNotOptimize(total);
    }
}

struct StringWriter : pugi::xml_writer {
    std::string text;
    void write(const void* data, size_t size) override { text.append(static_cast<const char*>(data), size); }
};

void ReplyThroughPugixml(benchmark::State& state)
{
    for (auto _ : state) {
        pugi::xml_document reply;
        pugi::xml_node table = reply.append_child("KovMSG").append_child("Rows");
        for (int row = 1; row <= ReplyRows; ++row) {
            pugi::xml_node fields = table.append_child("Row");
            fields.append_child("PresetNo").text().set(std::to_string(row).c_str());
            fields.append_child("PresetName").text().set(("Preset " + std::to_string(row)).c_str());
        }
        StringWriter writer;
        reply.save(writer, "", pugi::format_raw);
        pugi::xml_document read;
        read.load_buffer(writer.text.data(), writer.text.size());
        std::size_t total = 0;
        for (pugi::xml_node row : read.document_element().child("Rows").children("Row"))
            total += static_cast<std::size_t>(row.child("PresetNo").text().as_int())
                + std::string(row.child("PresetName").text().get()).size();
        benchmark::DoNotOptimize(total);
    }
}

// Repetitions interleaved (runBenchmarksWithRatios); a smoke run takes few.
void roundTrip(benchmark::internal::Benchmark* registered)
{
    registered->Unit(benchmark::kMicrosecond)->MinTime(benchMinSeconds(0.2))->Repetitions(benchRepetitions(25));
}

void reply(benchmark::internal::Benchmark* registered)
{
    registered->Unit(benchmark::kMicrosecond)->MinTime(benchMinSeconds(0.1))->Repetitions(benchRepetitions(25));
}

} // namespace

BENCHMARK(RoundTripThroughTheForm)->Apply(roundTrip);
BENCHMARK(RoundTripTraceFile)->Apply(roundTrip);
BENCHMARK(RoundTripBarePost)->Apply(roundTrip);
BENCHMARK(ReplyThroughMessageDocument)->Apply(reply);
BENCHMARK(ReplyThroughPugixml)->Apply(reply);

// The form's send sets the application's pointer and reads line edits.
int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    try {
        if (!startJobsimBesideThisProcessor()) {
            std::fprintf(stderr, "jobsim needs a processor of its own beside this benchmark's\n");
            return 1;
        }
    } catch (const std::exception& failure) {
        std::fprintf(stderr, "messaging_bench: %s\n", failure.what());
        return 1;
    }
    return runBenchmarksWithRatios(
        argc, argv,
        {{"request round trip, SubmitParameter and ShowMessage with the trace on, against a bare POST",
          "RoundTripThroughTheForm", "RoundTripBarePost", 1.2},
         {"request round trip with the trace file set as well, against the trace in memory only",
          "RoundTripTraceFile", "RoundTripThroughTheForm", 1.1},
         {"20-row reply built, serialised and parsed, MessageDocument against pugixml", "ReplyThroughMessageDocument",
          "ReplyThroughPugixml", 1.5}});
}
