#include "host/WindowHost.h"

#include "host/HostFailure.h"
#include "platform/SharedLibrary.h"

#include <QtGlobal>

#include <filesystem>
#include <string>
#include <system_error>

namespace q27::host {

namespace {

std::filesystem::path programFolder() {
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::filesystem::path() : program.parent_path();
}

// Beside the program (the build), else ../lib/q27 (an install); the first that exists, else the one
// beside the program, whose absence dlopen then reports.
std::filesystem::path faceFile() {
    const std::filesystem::path folder = programFolder();
    std::filesystem::path beside = folder / Q27_FACE_FILE;
    std::filesystem::path installed = folder.parent_path() / "lib" / "q27" / Q27_FACE_FILE;
    std::error_code error;
    if (!std::filesystem::exists(beside, error) && std::filesystem::exists(installed, error)) return installed;
    return beside;
}

const WindowFace& openFace() {
    // Never unloaded: Qt keeps pointers into it until the program ends.
    static SharedLibrary library(faceFile().string());
    WindowFaceEntry* entry = nullptr;
    std::string why;
    if (!library.resolve(kWindowFaceEntryName, entry, why))
        throw HostFailure(QStringLiteral("the window's library could not be loaded: %1")
                              .arg(QString::fromLocal8Bit(why.c_str())));
    return *entry();
}

} // namespace

const WindowFace& loadWindowFace() {
    static const WindowFace& face = openFace();
    return face;
}

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        if (!qEnvironmentVariableIsEmpty(name)) return true;
    return false;
}

} // namespace q27::host
