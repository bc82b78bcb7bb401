#pragma once
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace q27 {

// Where reading a file of the family library is coordinated with the other programs that write it.
// This platform has no such service, so the one in use passes the path straight through; tests put
// in one that refuses. Any thread.
class FileCoordinator {
public:
    using Accessor = std::function<void(const QString& path)>;

    virtual ~FileCoordinator() = default;

    // Runs `accessor` with the path to read once reading is safe, and returns nothing; or returns
    // why reading cannot be coordinated, without running it.
    virtual std::optional<QString> coordinateReading(const QString& path, const Accessor& accessor) {
        accessor(path);
        return std::nullopt;
    }

    static std::shared_ptr<FileCoordinator> passThrough() {
        static const auto coordinator = std::make_shared<FileCoordinator>();
        return coordinator;
    }
};

} // namespace q27
