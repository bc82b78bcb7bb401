#pragma once
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QAbstractButton;

namespace q27 {

class Q27Model;
class WrappedText;

// The export sheet: how many pads hold a sample over all ten banks, how to move them to the hardware
// sampler and back, and an EXPORT button. The sheet is an instruction card: EXPORT marks itself busy
// for the length of its own action and writes nothing.
class ExportSheetView : public QWidget {
    Q_OBJECT

public:
    struct Step {
        const char* mark;
        const char* text;
    };
    static const std::array<Step, 4> steps;

    ExportSheetView(Q27Model& model, std::function<void()> dismiss, QWidget* parent = nullptr);

    // Pads of every bank whose sample URL is set, whether or not the file is still there.
    static std::int64_t loadedPadCount(const Q27Model& model);
    static QString description(std::int64_t count);
    static QString exportLabel(std::int64_t count, bool exporting);
    static bool exportEnabled(std::int64_t count, bool exporting);

    // EXPORT's action: busy and done again within the one action.
    void exportAction();

    bool exporting() const { return exporting_; }
    QAbstractButton* exportButton() const { return export_; }
    QAbstractButton* doneButton() const { return done_; }
    QString descriptionText() const;

    static constexpr double padding = 22;
    static constexpr double spacing = 22;

private:
    // Texts and the enabled state, from the count as it stands now.
    void refresh();

    Q27Model& model_;
    std::function<void()> dismiss_;
    WrappedText* description_ = nullptr;
    QAbstractButton* export_ = nullptr;
    QAbstractButton* done_ = nullptr;
    bool exporting_ = false;
};

} // namespace q27
