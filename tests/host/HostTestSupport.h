#pragma once
// Running the q27 program from tests, and the files it reads and writes: Standard MIDI Files built
// from events at absolute ticks, kit folders of constant or sine pads, the companion app's kit.
#include "Q27AU/engine/Q27AUShared.h"
#include "tests/support/AudioFixtures.h"
#include "tests/support/JackServer.h"
#include "tests/support/MidiFileBuilder.h"
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <chrono>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <optional>
#include <vector>

namespace q27::test {

struct ProgramRun {
    int exitCode = -1;
    bool crashed = false;
    QString out;
    QString err;
};

// A limit set on the program before it starts (setrlimit's resource and its soft and hard value).
struct ResourceLimit {
    int resource;
    std::uint64_t value;
};
// Sets each limit in the child, between fork and exec.
void limitChild(QProcess& process, std::vector<ResourceLimit> limits);

// Runs q27 with the arguments, the test's environment plus `extra`, and waits up to `seconds`.
ProgramRun runQ27(const QStringList& arguments, const QProcessEnvironment& extra = {}, int seconds = 120,
                  const std::vector<ResourceLimit>& limits = {});
// The same for the program at `program` (a copy of q27 elsewhere).
ProgramRun runProgram(const QString& program, const QStringList& arguments, const QProcessEnvironment& extra = {},
                      int seconds = 120, const std::vector<ResourceLimit>& limits = {});

// A server name no JACK server runs under.
QProcessEnvironment withoutJackServer();

// The test's environment for q27's window on the X display `display`, keeping its files in the data
// and config folders given.
QProcessEnvironment windowEnvironment(const QString& display, const QString& data, const QString& config);

// One SIGTERM ends the running program with status 0 within `limit` (generous: the program takes well
// under a second, whatever its JACK server does).
void expectEndsOnOneSignal(QProcess& process, std::chrono::seconds limit = std::chrono::seconds(10));

// One line on stderr, "q27: ..." naming `naming`: the whole of what a failing run says.
void expectOneLine(const ProgramRun& run, const QString& naming);

// The steps stored for bank A's slot P1 in the patterns.json that q27 keeps under its data folder
// `data`, in the order they were stored; none while it has none.
std::vector<std::int64_t> storedSteps(const QString& data);

// Writes the companion app's kit.json into its kit folder.
void writeCompanionKit(const QString& kitFolder, const Q27AUShared::Kit& kit);

} // namespace q27::test
