/*
 * Checks how a kit.json left by another program is read, decoded and written back, and how the
 * sample names in it become paths. The decoder is tested on text alone, each case being a valid
 * kit with one thing changed. The file tests put a temporary container in place through an
 * environment variable, so they run the real lookup and the real file system. Bad input must give
 * no value and a reason: decoding and path lookup hand it to the caller, while reading the kit
 * logs it, once for each state of the file.
 */
#include "Q27AU/engine/Q27AUShared.h"

#include "platform/Log.h"
#include "tests/engine/KitContainer.h"
#include "tests/support/AllocationCounter.h"
#include "tests/support/QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

using q27::Q27AUShared::Kit;
using q27::Q27AUShared::Pad;
namespace shared = q27::Q27AUShared;

namespace {

// The pad object is left without its closing brace, so that a test can add keys before kitWith
// closes it.
const std::string kPad = R"({"pad": 3, "file": "kick.wav", "name": "KICK", "volume": 0.8, "pitch": 0,
    "speed": 1, "attack": 0, "release": 0, "loop": false, "gate": true, "reverse": false,
    "start": 0, "end": 1)";

// A kit of one pad: `padExtra` is spliced into the pad object, `pad` replaces it whole when given.
std::string kitWith(const std::string& padExtra, const std::string& top = R"("name": "Kit", "revision": 2)") {
    // The pieces are joined as plain text: padExtra has to begin with a comma when it is not
    // empty, and top must not end with one.
    return "{" + top + R"(, "pads": [)" + kPad + padExtra + "}]}";
}

std::string replaced(std::string text, const std::string& from, const std::string& to) {
    // Only the first match is changed. If the text is not found, replace is given npos and throws
    // std::out_of_range, so a misspelt search cannot quietly leave the kit as it was.
    text.replace(text.find(from), from.size(), to);
    return text;
}

struct DecodeCase {
    const char* label;
    std::string json;
    std::string why; // how the decoder's reason starts; empty: the kit decodes
};

class KitDecode : public testing::TestWithParam<DecodeCase> {};

TEST_P(KitDecode, IsStrictAndAllOrNothingAndSaysWhy) {
    std::string why;
    EXPECT_EQ(Kit::decode(GetParam().json, &why).has_value(), GetParam().why.empty()) << GetParam().json;
    // Every string starts with the empty string, so for kits that decode this line proves nothing.
    // The next one does: a reason may be there only when decoding fails.
    EXPECT_TRUE(why.starts_with(GetParam().why)) << why;
    EXPECT_EQ(why.empty(), GetParam().why.empty()) << why;
}

// Opens `depth` arrays inside one another in an unknown key.
std::string nestedKit(int depth) {
    // The document's own object counts as a level. One array fewer than the limit is therefore the
    // deepest kit that decodes, and as many arrays as the limit is one too many.
    return kitWith("", R"("name": "Kit", "revision": 2, "x": )" + std::string(depth, '[') +
                           std::string(depth, ']'));
}

// The cases sit close to the limits. 9223372036854775808 is 2^63, one past the largest int64,
// while the lowest int64 still decodes. 1e39 fits a double but not a float, so the field is
// refused by name; 1E999 does not even fit a double, so the parser itself stops. Text cut after 60
// characters is reported at column 61. Pad 16 decodes, so whoever uses a kit has to check the
// pad's range.
INSTANTIATE_TEST_SUITE_P(
    Documents, KitDecode,
    testing::Values(
        DecodeCase{"complete", kitWith(""), ""},
        DecodeCase{"no pads", R"({"name": "Kit", "revision": 1, "pads": []})", ""},
        DecodeCase{"all optionals", kitWith(R"(, "tone": -0.5, "drive": 0.2, "crush": 1, "pan": 0.3)"), ""},
        DecodeCase{"optional null", kitWith(R"(, "pan": null, "tone": null)"), ""},
        DecodeCase{"unknown keys", kitWith(R"(, "colour": "red")", R"("name": "K", "revision": 1, "x": [1])"),
                   ""},
        DecodeCase{"pad integral float", replaced(kitWith(""), R"("pad": 3)", R"("pad": 3.0)"), ""},
        DecodeCase{"pad out of the grid", replaced(kitWith(""), R"("pad": 3)", R"("pad": 16)"), ""},
        DecodeCase{"pad lowest int64", replaced(kitWith(""), R"("pad": 3)", R"("pad": -9223372036854775808)"),
                   ""},
        DecodeCase{"nested as deep as allowed", nestedKit(Kit::kDeepestNesting - 1), ""},
        DecodeCase{"pad fraction", replaced(kitWith(""), R"("pad": 3)", R"("pad": 3.5)"),
                   R"(pads[0]: "pad" is not a whole number within 64 bits)"},
        DecodeCase{"pad past int64", replaced(kitWith(""), R"("pad": 3)", R"("pad": 9223372036854775808)"),
                   R"(pads[0]: "pad" is not a whole number within 64 bits)"},
        DecodeCase{"pad as text", replaced(kitWith(""), R"("pad": 3)", R"("pad": "3")"),
                   R"(pads[0]: "pad" is not a whole number within 64 bits)"},
        DecodeCase{"loop as number", replaced(kitWith(""), R"("loop": false)", R"("loop": 1)"),
                   R"(pads[0]: "loop" is not true or false)"},
        DecodeCase{"volume as text", replaced(kitWith(""), R"("volume": 0.8)", R"("volume": "0.8")"),
                   R"(pads[0]: "volume" is not a number within float range)"},
        DecodeCase{"volume beyond float", replaced(kitWith(""), R"("volume": 0.8)", R"("volume": 1e39)"),
                   R"(pads[0]: "volume" is not a number within float range)"},
        DecodeCase{"optional of the wrong kind", kitWith(R"(, "drive": true)"),
                   R"(pads[0]: "drive" is not a number within float range)"},
        DecodeCase{"required null", replaced(kitWith(""), R"("file": "kick.wav")", R"("file": null)"),
                   R"(pads[0]: "file" is null)"},
        DecodeCase{"required missing", replaced(kitWith(""), R"(, "end": 1)", ""),
                   R"(pads[0]: "end" is missing)"},
        DecodeCase{"no revision", R"({"name": "Kit", "pads": []})", R"("revision" is missing)"},
        DecodeCase{"name as number", R"({"name": 5, "revision": 1, "pads": []})",
                   R"("name" is not a string)"},
        DecodeCase{"pads as object", R"({"name": "Kit", "revision": 1, "pads": {}})",
                   R"("pads" is not an array)"},
        DecodeCase{"pad entry not an object", R"({"name": "Kit", "revision": 1, "pads": [3]})",
                   "pads[0]: not an object"},
        DecodeCase{"document not an object", R"([{"name": "Kit"}])", "not a JSON object"},
        DecodeCase{"a flipped bit", replaced(kitWith(""), R"({"name")", R"({#name")"),
                   "parse error at line 1, column 2: "},
        DecodeCase{"malformed", kitWith("").substr(0, 60), "parse error at line 1, column 61: "},
        DecodeCase{"a number beyond a double",
                   replaced(kitWith(""), R"("volume": 0.8)", R"("volume": 1E999)"),
                   "number overflow parsing '1E999'"},
        DecodeCase{"nested too deep", nestedKit(Kit::kDeepestNesting),
                   "nested deeper than " + std::to_string(Kit::kDeepestNesting) + " levels"},
        DecodeCase{"empty", "", "empty"}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names and wants each
        // one to be unique, so labels may hold only letters, digits and spaces and must differ.
        std::string name = info.param.label;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

TEST(KitFile, DecodedValuesAndAbsentOptionals) {
    // 3.0 is a whole number written as a fraction and has to land in the integer field as 3.
    const auto kit =
        Kit::decode(replaced(kitWith(R"(, "pan": null, "crush": 0.25)"), R"("pad": 3)", R"("pad": 3.0)"));
    ASSERT_TRUE(kit);
    EXPECT_EQ(kit->name, "Kit");
    EXPECT_EQ(kit->revision, 2);
    ASSERT_EQ(kit->pads.size(), 1u);
    const Pad& pad = kit->pads[0];
    EXPECT_EQ(pad.pad, 3);
    EXPECT_EQ(pad.file, "kick.wav");
    EXPECT_FLOAT_EQ(pad.volume, 0.8f);
    EXPECT_TRUE(pad.gate);
    EXPECT_FALSE(pad.pan) << "null counts as absent";
    EXPECT_FALSE(pad.tone);
    EXPECT_EQ(pad.crush, 0.25f);
    // This kit has 3 where the other has 3.0, and no pan where the other has null. Being equal,
    // the two forms leave no trace in the decoded kit.
    EXPECT_EQ(*Kit::decode(kitWith(R"(, "crush": 0.25)")), *kit) << "null and missing read the same";
}

TEST(KitFile, APadsSettingsTakeEachKeyAndCountAbsentOptionalsAsZero) {
    const auto kit = Kit::decode(R"({"name": "Kit", "revision": 1, "pads": [{"pad": 3, "file": "kick.wav",
        "name": "KICK", "volume": 0.8, "pitch": 3, "speed": 1.2, "attack": 0.3, "release": 0.4, "loop": true,
        "gate": true, "reverse": true, "start": 0.1, "end": 0.9, "crush": 0.25, "pan": -1}]})");
    ASSERT_TRUE(kit);
    // The numbers differ from one another, so two settings that were swapped would show. Tone and
    // drive are missing from the text and must arrive as 0, which leaves a sound unchanged.
    const q27::PadSettings expected{.volume = 0.8f,
                                    .pitch = 3,
                                    .speed = 1.2f,
                                    .attack = 0.3f,
                                    .release = 0.4f,
                                    .isLooping = true,
                                    .gate = true,
                                    .reverse = true,
                                    .startPoint = 0.1f,
                                    .endPoint = 0.9f,
                                    .tone = 0,
                                    .drive = 0,
                                    .crush = 0.25f,
                                    .pan = -1};
    EXPECT_EQ(kit->pads[0].settings(), expected);
}

TEST(KitFile, EncodeWritesFieldOrderAndOmitsAbsentOptionals) {
    // The revision is a fraction here: unlike a pad's number, it need not be whole, and it has to
    // survive the round trip.
    Kit kit{"Dusty", 7.5, {}};
    Pad pad;
    pad.pad = 12;
    pad.file = "sub/snare.aif";
    pad.name = "SNARE";
    pad.volume = 0.1f;
    pad.drive = 0.3f;
    kit.pads = {pad, pad};
    // Only the second pad has a pan, so an optional must be written for each pad by itself and not
    // for the kit as a whole.
    kit.pads[1].pan = -1;

    const std::string text = kit.encode();
    EXPECT_EQ(Kit::decode(text), kit);
    EXPECT_EQ(text.find("\"tone\""), std::string::npos);
    // 0.1f widened to a double would be written as 0.10000000149011612, which reads back the same
    // but is not what a person would type.
    EXPECT_NE(text.find("\"volume\":0.1,"), std::string::npos) << "floats are written as they read: " << text;
    std::size_t at = 0;
    for (const char* key : {"name", "revision", "pads", "pad", "file", "name", "volume", "pitch", "speed",
                            "attack", "release", "loop", "gate", "reverse", "start", "end", "drive"}) {
        // Each search starts where the last key was found, so a key that comes too early is
        // missed. That is also how the second "name" is found in the pad and not at the top. The
        // closing quote and colon keep "pad" from matching "pads".
        const std::size_t found = text.find("\"" + std::string(key) + "\":", at);
        ASSERT_NE(found, std::string::npos) << key << " in order in " << text;
        at = found;
    }
}

TEST(KitFile, PathsNeedTheContainer) {
    {
        // The block ends this container before the next one is made, so its destructor has already
        // put the environment variable back when the second saves the value to restore.
        q27::test::KitContainer noGroup(/*withGroupFolder=*/false);
        EXPECT_FALSE(shared::containerURL());
        EXPECT_FALSE(shared::kitJSONURL());
        EXPECT_FALSE(shared::samplesURL());
        EXPECT_FALSE(shared::readKit());
    }
    q27::test::KitContainer container;
    EXPECT_EQ(shared::containerURL(), container.path());
    EXPECT_EQ(shared::kitJSONURL(), container.path() + "/AUKit/kit.json");
    EXPECT_EQ(shared::samplesURL(), container.path() + "/AUKit/samples/");
    EXPECT_FALSE(shared::readKit()) << "no kit.json yet";
    // The same process reads again after each change, so neither the missing file nor the good kit
    // may be remembered as the answer.
    container.writeKit(R"({"name": "Kit", "revision": 1, "pads": []})");
    ASSERT_TRUE(shared::readKit());
    EXPECT_EQ(shared::readKit()->name, "Kit");
    container.writeKit(R"({"name": "Kit", "revision": 1, "pads": [)");
    EXPECT_FALSE(shared::readKit()) << "half-written";
}

// kit.json is another program's file: as a FIFO it once hung every reader, as a link to /dev/zero
// it was read until memory ran out. Each is refused with one line, however often it is read again.
TEST(KitFile, KitJsonIsReadOnlyAsARegularFileOfAtMostOneMebibyte) {
    q27::test::KitContainer container;
    const QString kitJson = container.path() + "/AUKit/kit.json";
    const QByteArray kit = R"({"name": "Kit", "revision": 1, "pads": []})";
    QTemporaryDir elsewhere;
    const QString real = elsewhere.filePath("real.json");
    const QString big = elsewhere.filePath("big.json");
    // The big file is a valid kit followed by 1 MiB of spaces. JSON allows those, so its size is
    // the only ground for refusing it.
    for (const auto& [path, bytes] : {std::pair{real, kit}, std::pair{big, kit + QByteArray(1 << 20, ' ')}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }

    struct Case {
        const char* label;
        // A function and not a ready file, because all the cases use the same path and each can be
        // made only after the one before it is removed.
        std::function<bool()> make;
        std::string refusal; // empty: the kit reads
    };
    // What counts is where the path leads, not that it is a link: the link to a device is refused,
    // the link to a regular kit is read.
    const Case cases[] = {
        {"a FIFO", [&] { return ::mkfifo(QFile::encodeName(kitJson).constData(), 0600) == 0; },
         "not a regular file"},
        {"a link to /dev/zero", [&] { return QFile::link("/dev/zero", kitJson); }, "not a regular file"},
        {"a kit past 1 MiB", [&] { return QFile::copy(big, kitJson); }, "larger than 1048576 bytes"},
        {"a link to a kit", [&] { return QFile::link(real, kitJson); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The first two cases are refused for the same reason. The read with no file between them
        // ends the first run, so the second refusal is logged afresh and not taken for a repeat.
        QFile::remove(kitJson);
        EXPECT_FALSE(shared::readKit()); // none there: what comes next is a new run of reads
        ASSERT_TRUE(c.make());
        // Both start only after the file is in place, so neither the setup nor the read of the
        // missing file counts.
        q27::LogCapture log;
        q27::test::AllocationScope memory;
        for (int read = 0; read < 3; ++read)
            EXPECT_EQ(shared::readKit().has_value(), c.refusal.empty());
        // Taken before the checks below, which allocate strings of their own.
        const std::size_t held = memory.mostBytesHeld();
        if (c.refusal.empty()) {
            EXPECT_TRUE(log.texts().empty());
            continue;
        }
        EXPECT_EQ(log.texts(),
                  std::vector<std::string>{"kit.json refused: " + kitJson.toStdString() + ": " + c.refusal});
        // The bound is 64 KiB, far below the 1 MiB of the big file, so reading it first and
        // measuring it afterwards would fail here.
        EXPECT_LT(held, std::size_t{64} << 10) << "nothing of the file was read";
    }
}

// A kit.json that is there but does not decode was once passed over without a word. Its line says why,
// once for each revision of the file however often it is read (the mirror reads it every second).
TEST(KitFile, AKitJsonThatDoesNotDecodeIsNamedOncePerRevision) {
    q27::test::KitContainer container;
    const std::string refused = "kit.json refused: " + container.path().toStdString() + "/AUKit/kit.json: ";
    const std::string cut = R"({"name": "Kit", "revision": 1, "pads": [)";
    q27::LogCapture log;
    const auto readsWithout = [](int reads) {
        for (int read = 0; read < reads; ++read)
            EXPECT_FALSE(shared::readKit());
    };
    container.writeKit("");
    readsWithout(3);
    // The bytes are the same as before, but writeKit puts a new file in place. A second line is
    // expected, so comparing the reason with the last one would not be enough to tell repeats.
    container.writeKit(""); // a new revision, damaged as the last
    readsWithout(3);
    container.writeKit(cut);
    readsWithout(3);
    container.writeKit(R"({"name": "Kit", "revision": 1, "pads": []})");
    EXPECT_TRUE(shared::readKit());
    // The same cut text as two writes ago. The good read in between must not keep it from being
    // reported again.
    container.writeKit(cut); // damaged again after a good read
    readsWithout(1);

    const std::vector<std::string> lines = log.texts();
    // Ten failed reads make four lines, one for each damaged file that was put in place.
    ASSERT_EQ(lines.size(), 4u) << testing::PrintToString(lines);
    EXPECT_EQ(lines[0], refused + "empty");
    EXPECT_EQ(lines[1], refused + "empty");
    EXPECT_TRUE(lines[2].starts_with(refused + "parse error at line 1, column ")) << lines[2];
    EXPECT_EQ(lines[3], lines[2]);
}

TEST(KitFile, SampleFilesStayInsideTheSamplesFolder) {
    q27::test::KitContainer container;
    const QString samples = container.samples();
    const QString outside = container.path() + "/AUKit/secret.wav";
    // Opening for writing creates the file. It has to exist for the links below to lead to
    // something real outside the folder.
    QFile(outside).open(QIODevice::WriteOnly);
    QDir(samples).mkpath("sub");
    namespace fs = std::filesystem;
    // One link leads to a file outside, one to a folder above, and one back into the samples
    // folder. Only the last may be followed.
    fs::create_symlink(outside.toStdString(), (samples + "out.wav").toStdString());
    fs::create_directory_symlink(container.path().toStdString(), (samples + "up").toStdString());
    fs::create_symlink((samples + "sub").toStdString(), (samples + "same").toStdString());

    struct Case {
        std::string file;
        std::optional<QString> url;
    };
    // The sample files named here do not exist, so a path is judged without its file being there.
    // Dots are resolved in the result, but an allowed link stays as written: same/hat.wav does not
    // become sub/hat.wav. A name may also step up and come back, as long as it ends inside.
    const Case cases[] = {
        {"kick.wav", samples + "kick.wav"},
        {"sub/snare.wav", samples + "sub/snare.wav"},
        {"sub/../kick.wav", samples + "kick.wav"},
        {"same/hat.wav", samples + "same/hat.wav"},
        {"../secret.wav", std::nullopt},
        {"sub/../../secret.wav", std::nullopt},
        {outside.toStdString(), std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"out.wav", std::nullopt},
        {"up/AUKit/secret.wav", std::nullopt},
    };
    for (const auto& c : cases) {
        QString failure;
        EXPECT_EQ(shared::sampleURL(samples, c.file, &failure), c.url) << c.file;
        // The reason must stay empty when a path is given, so a caller can rely on it being set
        // only for a refusal.
        EXPECT_EQ(failure,
                  c.url ? QString()
                        : "\"" + QString::fromStdString(c.file) + "\" leads outside the samples folder")
            << c.file;
    }
    QString failure;
    // The length is passed because the constructor would otherwise stop at the NUL: 8 characters,
    // the NUL and 8 more make 17. System calls stop there too, so the name that was checked and
    // the one that was opened could differ.
    EXPECT_EQ(shared::sampleURL(samples, std::string("kick.wav\0/../../x", 17), &failure), std::nullopt);
    EXPECT_EQ(failure, "\"kick.wav\" is cut short by a NUL character");
}

// A path that cannot be followed far enough to tell where it leads is refused with the path that
// failed and the system's reason, not as one that leads outside.
TEST(KitFile, ASamplePathThatCannotBeFollowedSaysWhy) {
    q27::test::KitContainer container;
    const QString samples = container.samples();
    namespace fs = std::filesystem;
    // A link to itself can be created without an error; only following it fails.
    fs::create_symlink((samples + "loop.wav").toStdString(), (samples + "loop.wav").toStdString());
    // Here the samples folder itself cannot be followed, so the reason has to name the folder,
    // without its last slash, and not the sample.
    const QString loopingFolder = container.path() + "/AUKit/looping";
    fs::create_directory_symlink(loopingFolder.toStdString(), loopingFolder.toStdString());
    QDir(samples).mkpath("closed");
    const bool root = ::geteuid() == 0; // root searches every folder

    struct Case {
        const char* label;
        QString folder;
        std::string file;
        QString failure; // empty: the case does not apply here
    };
    // 300 characters are more than the 255 bytes that Linux file systems commonly allow for one
    // name.
    const std::string tooLong(300, 'x');
    const Case cases[] = {
        {"a link to itself", samples, "loop.wav", samples + "loop.wav: Too many levels of symbolic links"},
        {"a name longer than a folder holds", samples, tooLong,
         samples + QString::fromStdString(tooLong) + ": File name too long"},
        {"a samples folder that is a link to itself", loopingFolder + "/", "kick.wav",
         loopingFolder + ": Too many levels of symbolic links"},
        {"a folder that may not be searched", samples, "closed/kick.wav",
         root ? QString() : samples + "closed/kick.wav: Permission denied"},
    };
    // With no permissions on the folder, looking up anything inside it fails, even though the
    // folder itself can still be seen. This has to come before the loop.
    ASSERT_EQ(::chmod(QFile::encodeName(samples + "closed").constData(), 0), 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        if (c.failure.isEmpty()) continue;
        QString failure;
        // EXPECT and not ASSERT, so that a failing case still reaches the chmod after the loop and
        // the temporary folder can be removed.
        EXPECT_EQ(shared::sampleURL(c.folder, c.file, &failure), std::nullopt);
        EXPECT_EQ(failure, c.failure);
    }
    ::chmod(QFile::encodeName(samples + "closed").constData(), 0700); // so that the container goes
}

} // namespace
