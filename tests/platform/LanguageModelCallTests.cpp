/*
 * Runs LanguageModelCall against a scripted model and a manual clock, so answers and timeouts
 * happen only when a test calls answer or advance. Each call is started with a session, a request,
 * a clock, a poster and a completion, and each test checks how many responses reach the completion
 * and what they hold: parsed GeneratedContent, a decoded value, or a LanguageModelError with a
 * kind and a message. directPoster delivers on the calling thread, while queuedPoster waits for
 * the receiver's event loop. The last tests check how a schema renders as JSON and how it is added
 * to the prompt.
 */
#include "platform/LanguageModelCall.h"
#include "platform/UnavailableLanguageModel.h"
#include "support/ManualClock.h"
#include "support/ScriptedLanguageModel.h"

#include <QCoreApplication>
#include <QThread>
#include <gtest/gtest.h>

#include <thread>

namespace vessa {
namespace {

using test::ManualClock;
using test::ScriptedLanguageModel;
using namespace std::chrono_literals;

// A small generated type: one required word and one optional note.
struct Sample {
    QString word;
    std::optional<QString> note;

    // The trailing true on "note" keeps it out of "required" in the rendered schema, in the same
    // way as "extra" in the Batch test below.
    static GenerationSchema generationSchema()
    {
        return GenerationSchema::object(
            QStringLiteral("Sample"),
            {GenerationSchema::property(QStringLiteral("word"), QStringLiteral("A word."), GenerationSchema::string()),
             GenerationSchema::property(QStringLiteral("note"), std::nullopt, GenerationSchema::string(), true)});
    }
    // A missing "word", a non-string "word" or "note", or a non-object fails with decodingFailed.
    // A null "note" or an extra property is accepted, as the decoding test shows.
    static Sample initFromGeneratedContent(const GeneratedContent& content)
    {
        return Sample{GeneratedContentReading::stringProperty(content, "word"),
                      GeneratedContentReading::optionalStringProperty(content, "note")};
    }
};

LanguageModelRequest sampleRequest()
{
    // The first test checks that the model receives these same values: temperature 0.0 and
    // includeSchemaInPrompt set to true.
    return LanguageModelRequest{QStringLiteral("Say a word."), Sample::generationSchema(), true,
                                GenerationOptions{0.0}};
}

// Keeps every delivered response, so that a test can check that exactly one arrived. The
// completion captures this, so the Recorder must outlive the call.
struct Recorder {
    std::vector<LanguageModelResponse> responses;
    LanguageModelCall::Completion completion()
    {
        return [this](LanguageModelResponse response) { responses.push_back(std::move(response)); };
    }
    // at() throws if fewer than i+1 responses arrived, and std::get throws if response i is
    // content rather than an error.
    const LanguageModelError& error(std::size_t i = 0) const { return std::get<LanguageModelError>(responses.at(i)); }
};

TEST(LanguageModelCall, DeliversParsedContentAndRecordsTheRequest)
{
    ManualClock clock;
    ScriptedLanguageModel model;
    // The reply is queued before start, so the model answers inside start. With directPoster, the
    // response is already recorded by the time start returns.
    model.enqueue(ScriptedLanguageModel::Reply::content(R"({"word":"hello"})"));
    auto session = model.makeSession(QStringLiteral("Be brief."));
    // The test counts this as prewarmCount 1 on the recorded session.
    session->prewarm();
    Recorder recorder;

    LanguageModelCall::start(session, sampleRequest(), clock, directPoster(), recorder.completion());

    ASSERT_EQ(recorder.responses.size(), 1u);
    const auto& content = std::get<GeneratedContent>(recorder.responses[0]);
    EXPECT_EQ(content.dump(), R"({"word":"hello"})");
    ASSERT_EQ(model.sessions().size(), 1u);
    EXPECT_EQ(model.sessions()[0].instructions, QStringLiteral("Be brief."));
    EXPECT_EQ(model.sessions()[0].prewarmCount, 1);
    const auto requests = model.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].request.prompt, QStringLiteral("Say a word."));
    EXPECT_TRUE(requests[0].request.includeSchemaInPrompt);
    EXPECT_EQ(requests[0].request.options.temperature, 0.0);
    EXPECT_EQ(requests[0].request.schema.typeName, QStringLiteral("Sample"));
    // Once an answer arrives, no timer is left pending, so a later advance cannot deliver a
    // second, timed-out response.
    EXPECT_EQ(clock.pendingTimers(), 0) << "the timeout is disarmed once the model answered";
}

TEST(LanguageModelCall, FailuresNameWhatFailed)
{
    struct Case {
        const char* label;
        ScriptedLanguageModel::Reply reply;
        LanguageModelError::Kind kind;
        const char* messagePart;
    };
    // The UTF-8 case puts the byte 0xff inside an otherwise well-formed object, and the test
    // expects it to be reported as invalid JSON, like plain non-JSON text.
    const Case cases[] = {
        {"model error", ScriptedLanguageModel::Reply::error(QStringLiteral("context window exceeded")),
         LanguageModelError::Kind::generationFailed, "context window exceeded"},
        {"not JSON", ScriptedLanguageModel::Reply::content("word: hello"), LanguageModelError::Kind::invalidOutput,
         "not valid JSON"},
        {"broken UTF-8", ScriptedLanguageModel::Reply::content("{\"word\":\"\xff\"}"),
         LanguageModelError::Kind::invalidOutput, "not valid JSON"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ManualClock clock;
        ScriptedLanguageModel model;
        model.enqueue(c.reply);
        Recorder recorder;
        LanguageModelCall::start(model.makeSession(QString()), sampleRequest(), clock, directPoster(),
                                 recorder.completion());
        ASSERT_EQ(recorder.responses.size(), 1u);
        EXPECT_EQ(recorder.error().kind, c.kind);
        EXPECT_TRUE(recorder.error().message.contains(QString::fromUtf8(c.messagePart)))
            << recorder.error().message.toStdString();
    }
}

TEST(LanguageModelCall, EndsAHungRequestAfterSixtySeconds)
{
    ManualClock clock;
    ScriptedLanguageModel model;
    Recorder recorder;
    // No reply is queued, so request 0 stays open until the test answers it or the timeout fires.
    LanguageModelCall::start(model.makeSession(QString()), sampleRequest(), clock, directPoster(),
                             recorder.completion());

    // At 59,999 ms nothing has arrived yet. The next 1 ms reaches exactly 60,000 ms, where the
    // timeout fires.
    clock.advance(59'999ms);
    EXPECT_TRUE(recorder.responses.empty());
    EXPECT_FALSE(model.isStopped(0));

    clock.advance(1ms);
    ASSERT_EQ(recorder.responses.size(), 1u);
    EXPECT_EQ(recorder.error().kind, LanguageModelError::Kind::timedOut);
    EXPECT_TRUE(model.isStopped(0)) << "the model is told to give up";

    // The late answer finds the call already finished, so the response count stays at 1.
    model.answer(0, R"({"word":"late"})");
    EXPECT_EQ(recorder.responses.size(), 1u) << "an answer after the timeout is dropped";
}

TEST(LanguageModelCall, AnAnswerBeforeTheTimeoutIsTheOnlyOne)
{
    ManualClock clock;
    ScriptedLanguageModel model;
    Recorder recorder;
    LanguageModelCall::start(model.makeSession(QString()), sampleRequest(), clock, directPoster(),
                             recorder.completion());
    // The answer comes at 30 s, and the clock then moves 60 s further to 90 s, past the 60 s mark.
    // A single content response shows that answering disarmed the timer.
    clock.advance(30s);
    model.answer(0, R"({"word":"in time"})");
    clock.advance(60s);
    ASSERT_EQ(recorder.responses.size(), 1u);
    EXPECT_TRUE(std::holds_alternative<GeneratedContent>(recorder.responses[0]));
}

TEST(LanguageModelCall, CancelStopsTheModelAndDeliversNothing)
{
    ManualClock clock;
    ScriptedLanguageModel model;
    Recorder recorder;
    auto call = LanguageModelCall::start(model.makeSession(QString()), sampleRequest(), clock, directPoster(),
                                         recorder.completion());
    // Cancel finishes the call, stops model request 0 and clears the timer. Neither the later
    // answer nor the 61 s advance then delivers anything.
    call->cancel();
    EXPECT_TRUE(call->isFinished());
    EXPECT_TRUE(model.isStopped(0));
    EXPECT_EQ(clock.pendingTimers(), 0);

    model.answer(0, R"({"word":"late"})");
    clock.advance(61s);
    EXPECT_TRUE(recorder.responses.empty());
}

TEST(LanguageModelCall, DeliversAnAnswerFromAnotherThreadThroughThePoster)
{
    ManualClock clock;
    ScriptedLanguageModel model;
    QObject receiver;
    std::vector<Generated<Sample>> results;
    QThread* deliveredOn = nullptr;
    // {} leaves the generation options at their defaults. The result arrives as a
    // Generated<Sample>, a variant of Sample or LanguageModelError.
    LanguageModelCall::startGenerating<Sample>(model.makeSession(QString()), QStringLiteral("p"), {}, clock,
                                               queuedPoster(&receiver), [&](Generated<Sample> result) {
                                                   deliveredOn = QThread::currentThread();
                                                   results.push_back(std::move(result));
                                               });
    // The worker answers and is joined before any check, so the answer is fully given on another
    // thread while the main thread's event loop has not yet run.
    std::thread worker([&] { model.answer(0, R"({"word":"hi","note":"n"})"); });
    worker.join();
    EXPECT_TRUE(results.empty()) << "nothing arrives before the owner's event loop runs";

    // Only now does the queued delivery run, on the receiver's thread, which the check compares.
    QCoreApplication::processEvents();
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(deliveredOn, receiver.thread());
    const auto& sample = std::get<Sample>(results[0]);
    EXPECT_EQ(sample.word, QStringLiteral("hi"));
    EXPECT_EQ(sample.note, QStringLiteral("n"));
}

TEST(LanguageModelCall, DecodesIntoTheRequestedValueOrNamesTheMismatch)
{
    struct Case {
        const char* json;
        std::optional<QString> word;  // absent: decoding fails
        const char* messagePart;
    };
    // Each case with a word should decode to that word. Each case without one should fail with
    // decodingFailed, and its message must contain messagePart; an empty part matches any message.
    const Case cases[] = {
        {R"({"word":"a"})", QStringLiteral("a"), ""},
        {R"({"word":"a","note":null})", QStringLiteral("a"), ""},
        {R"({"word":"a","extra":1})", QStringLiteral("a"), ""},
        {R"({"note":"n"})", std::nullopt, "Missing property \"word\""},
        {R"({"word":3})", std::nullopt, "Property \"word\" is not a string"},
        {R"({"word":"a","note":[]})", std::nullopt, "Property \"note\" is not a string"},
        {R"(["word"])", std::nullopt, "Expected an object"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.json);
        ManualClock clock;
        ScriptedLanguageModel model;
        model.enqueue(ScriptedLanguageModel::Reply::content(c.json));
        std::optional<Generated<Sample>> result;
        LanguageModelCall::startGenerating<Sample>(model.makeSession(QString()), QStringLiteral("p"), {}, clock,
                                                   directPoster(), [&](Generated<Sample> r) { result = r; });
        ASSERT_TRUE(result);
        if (c.word) {
            ASSERT_TRUE(std::holds_alternative<Sample>(*result));
            EXPECT_EQ(std::get<Sample>(*result).word, *c.word);
        } else {
            ASSERT_TRUE(std::holds_alternative<LanguageModelError>(*result));
            const auto& error = std::get<LanguageModelError>(*result);
            EXPECT_EQ(error.kind, LanguageModelError::Kind::decodingFailed);
            EXPECT_TRUE(error.message.contains(QString::fromUtf8(c.messagePart))) << error.message.toStdString();
        }
    }
}

TEST(UnavailableLanguageModel, IsNeverAvailableAndAnswersWithAnError)
{
    ManualClock clock;
    UnavailableLanguageModel model;
    EXPECT_NE(model.availability(), LanguageModelAvailability::available);
    // In this build the system default model is also unavailable, so the code never reaches a real
    // model.
    EXPECT_NE(LanguageModel::systemDefault()->availability(), LanguageModelAvailability::available);
    Recorder recorder;
    LanguageModelCall::start(model.makeSession(QStringLiteral("i")), sampleRequest(), clock, directPoster(),
                             recorder.completion());
    ASSERT_EQ(recorder.responses.size(), 1u);
    // A session of an unavailable model still calls the completion exactly once, with
    // generationFailed, instead of hanging.
    EXPECT_EQ(recorder.error().kind, LanguageModelError::Kind::generationFailed);
}

TEST(GenerationSchema, RendersPropertiesAndChoicesInOrder)
{
    const auto schema = GenerationSchema::object(
        QStringLiteral("Batch"),
        {GenerationSchema::property(
            QStringLiteral("entries"), std::nullopt,
            GenerationSchema::array(GenerationSchema::object(
                QStringLiteral("Entry"),
                {GenerationSchema::property(QStringLiteral("zeta"), QStringLiteral("First."),
                                            GenerationSchema::string()),
                 GenerationSchema::property(
                     QStringLiteral("alpha"), std::nullopt,
                     GenerationSchema::enumeration(QStringLiteral("Mood"),
                                                   {QStringLiteral("up"), QStringLiteral("down")})),
                 GenerationSchema::property(QStringLiteral("extra"), QStringLiteral("Maybe."),
                                            GenerationSchema::string(), true)})))});

    // Properties keep their declared order (zeta before alpha) rather than being sorted. Only
    // required properties appear in "required", every object gets "additionalProperties":false,
    // and an enumeration renders as a titled string with "enum".
    EXPECT_EQ(schema.jsonSchema().dump(),
              R"({"title":"Batch","type":"object","properties":{"entries":{"type":"array","items":)"
              R"({"title":"Entry","type":"object","properties":{"zeta":{"type":"string","description":"First."},)"
              R"("alpha":{"title":"Mood","type":"string","enum":["up","down"]},)"
              R"("extra":{"type":"string","description":"Maybe."}},"required":["zeta","alpha"],)"
              R"("additionalProperties":false}}},"required":["entries"],"additionalProperties":false})");
}

TEST(LanguageModelRequest, PutsTheSchemaIntoThePromptOnlyWhenAsked)
{
    LanguageModelRequest request = sampleRequest();
    // The rendered prompt is the prompt, a blank line, then the schema JSON, which carries the
    // "Sample" title.
    EXPECT_TRUE(request.renderedPrompt().startsWith(QStringLiteral("Say a word.\n\n")));
    EXPECT_TRUE(request.renderedPrompt().contains(QStringLiteral("\"title\":\"Sample\"")));
    // With the flag off, the prompt is returned unchanged, with no separator added.
    request.includeSchemaInPrompt = false;
    EXPECT_EQ(request.renderedPrompt(), QStringLiteral("Say a word."));
}

}  // namespace
}  // namespace vessa
