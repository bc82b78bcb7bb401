#pragma once
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

namespace q27 {

class TapeCore;

// The family crate: the "Crate" folder of the family's shared app-group container; nothing when the
// container is absent. Not created here.
std::optional<QString> familyCrateFolder();

// Prints the window's audio into the family crate as "<tapePrintName>.wav" and answers the deck's
// line: "IN THE FAMILY CRATE — OPEN IT IN D-8", "NOTHING ON TAPE THERE", "NO FAMILY CRATE ON THIS
// BUILD" or "CRATE PRINT FAILED — " and the reason. The file is written aside and moved into place
// under a free name, so a print never replaces another nor shows half written. Main thread.
QString printToCrate(const TapeCore& tape, const QString& app, const QString& name,
                     std::optional<std::int64_t> bpm, double fromBehind, double toBehind,
                     const QDateTime& date);

// Writes the audio as "<name>.wav" in a temporary folder of its own and files it on the library's
// SOUNDS shelf on the library's queue; the completion gets the answer on the main thread ("COULD NOT
// CUT THAT" when the temporary file cannot be written). Runs on a background thread.
void fileSelectionOnShelf(const QString& name, const std::vector<float>& left,
                          const std::vector<float>& right, double sampleRate,
                          std::function<void(const QString&)> completion);

// Removes the temporary file (and its folder) and passes the library's answer on, "FILED ON SOUNDS"
// read as "ON THE LIBRARY — FIND IT IN U-5".
void finishShelfFiling(const QString& message, const QString& tempURL,
                       const std::function<void(const QString&)>& completion);

} // namespace q27
