#include "Q27AU/model/SampleStore.h"

#include "Q27AU/model/DataDirectory.h"
#include "Q27AU/model/PadSlot.h"
#include "platform/Dispatch.h"
#include "platform/Text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <filesystem>
#include <system_error>

namespace q27 {

namespace fs = std::filesystem;

namespace {

constexpr int nameLength = 40;

fs::path toPath(const QString& path) {
    return fs::path(QFile::encodeName(path).toStdString());
}
QString fromPath(const fs::path& path) {
    return QFile::decodeName(QByteArray::fromStdString(path.string()));
}

bool keepsInName(char32_t c) {
    return c == U'_' || c == U'-' || text::isLetterMarkOrNumber(c);
}

// "My Kick (1).WAV" -> {"My Kick (1)", "WAV"}. A leading dot starts a name, not an extension.
std::pair<QString, QString> splitExtension(const QString& fileName) {
    const qsizetype dot = fileName.lastIndexOf(QChar(u'.'));
    if (dot <= 0 || dot == fileName.size() - 1) return {fileName, QString()};
    return {fileName.left(dot), fileName.mid(dot + 1)};
}

// The copy first lands under a temporary name in the same folder and is then renamed over the
// destination, so a failed copy leaves the earlier file (which other pads may still use) intact.
QString copyReplacing(const QString& source, const QString& destination) {
    const fs::path target = toPath(destination);
    const fs::path partial =
        target.parent_path() /
        ("." + QUuid::createUuid().toString(QUuid::WithoutBraces).toStdString() + ".part");
    std::error_code error;
    fs::copy_file(toPath(source), partial, error);
    if (!error) fs::rename(partial, target, error);
    if (error) {
        std::error_code ignored;
        fs::remove(partial, ignored);
        return QStringLiteral("could not copy %1 to %2: %3")
            .arg(source, destination, QString::fromStdString(error.message()));
    }
    return {};
}

} // namespace

SampleStore& SampleStore::shared() {
    static SampleStore store;
    return store;
}

QString SampleStore::samplesFolder() const {
    QString folder = dataDirectory() + "/Samples";
    QDir().mkpath(folder);
    return folder;
}

QString SampleStore::sanitizedFileName(const QString& name) {
    QString kept;
    for (const char32_t c : name.toUcs4())
        if (keepsInName(c)) kept.append(QString::fromUcs4(&c, 1));
    return text::graphemePrefix(kept, nameLength);
}

void SampleStore::importSample(const QString& source, const PadSlot& pad, Completion completion) const {
    const auto [base, extension] = splitExtension(QFileInfo(source).fileName());
    const QString destination = samplesFolder() + "/" + pad.label() + "_" + sanitizedFileName(base) + "." +
                                (extension.isEmpty() ? QStringLiteral("wav") : extension);
    // No sandbox grant, cloud download or file coordination exists here: the source is read as it is.
    runInBackground([source, destination, completion = std::move(completion)] {
        QString error;
        if (standardizedPath(source) != standardizedPath(destination))
            error = copyReplacing(source, destination);
        postToMain([destination, error, completion] {
            completion(error.isEmpty() ? ImportResult{destination, {}} : ImportResult{std::nullopt, error});
        });
    });
}

void SampleStore::removeSample(const QString& path) const {
    const QString folder = standardizedPath(samplesFolder());
    const QString file = standardizedPath(path);
    if (file.startsWith(folder + "/")) QFile::remove(file);
}

QString SampleStore::standardizedPath(const QString& path) {
    const fs::path given = toPath(path);
    std::error_code error;
    fs::path standard = fs::weakly_canonical(given, error);
    if (error) standard = fs::absolute(given, error).lexically_normal();
    return fromPath(standard);
}

} // namespace q27
