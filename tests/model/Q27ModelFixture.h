#pragma once
// Shared set-up for the pad model's tests: a fresh documents folder, app-group folder and settings
// store per test, and small file helpers.
#include "Q27AU/model/PadSlot.h"
#include "Q27AU/model/PatternStore.h"
#include "Q27AU/model/Q27Model.h"
#include "platform/UserDefaults.h"
#include "tests/support/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <memory>

#include "tests/support/ScopedEnv.h"

namespace q27::test {

inline QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeAll(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// Counts the changed() announcements of an observable object.
class Announcements {
public:
    template <typename Observable> explicit Announcements(Observable* object) {
        QObject::connect(object, &Observable::changed, &context_, [this] { ++count_; });
    }
    int count() const { return count_; }

private:
    QObject context_;
    int count_ = 0;
};

class ModelTest : public ::testing::Test {
protected:
    QTemporaryDir root;
    ScopedEnv documentsOverride{"Q27_DOCUMENTS_DIR", made("documents")};
    ScopedEnv appGroupsOverride{"Q27_APP_GROUPS_DIR", made("app-groups")};
    std::shared_ptr<UserDefaults> defaults = std::make_shared<UserDefaults>(root.filePath("defaults.json"));

    QString documents() const { return root.filePath("documents"); }
    QString productFolder() const { return documents() + "/Q27"; }
    QString stateFile() const { return productFolder() + "/state.json"; }
    QString samplesFolder() const { return productFolder() + "/Samples"; }

    // A small file standing in for a sample; its content tells copies apart.
    QString sampleFile(const QString& path, const QByteArray& content = "RIFF") const {
        writeAll(path, content);
        return path;
    }

    std::unique_ptr<Q27Model> makeModel() const { return std::make_unique<Q27Model>(defaults); }

private:
    QString made(const QString& name) {
        QDir(root.path()).mkpath(name);
        return root.filePath(name);
    }
};

} // namespace q27::test
