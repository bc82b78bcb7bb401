#pragma once
#include <QColor>
#include <QString>
#include <QWidget>

#include <array>
#include <cstdint>
#include <functional>

class QAbstractButton;
class QLineEdit;

namespace q27 {

class ChipButton;
class Q27Model;

// A bank of the list as the presets sheet shows it.
struct BankRowModel {
    QString letter; // "A" ... "J"
    QString name;   // the stored name upper-cased, or "BANK" when there is none
    QString count;  // "1 PAD", "12 PADS"; empty when no pad holds a sample
    bool current = false;
    QColor letterColor;
    QColor nameColor;
    QColor outline;
};

// "1 PAD", "N PADS"; empty for none.
QString padCountText(std::int64_t count);

// The kit sheet: names the current bank (a bank is a kit to the user) and switches between the ten
// banks. The list follows the model live; typed text is kept only by SAVE or Return, which store it
// trimmed. Picking a bank makes it current and closes the sheet through `dismiss`.
class PresetsSheet : public QWidget {
    Q_OBJECT

public:
    PresetsSheet(Q27Model& model, bool focusName, std::function<void()> dismiss, QWidget* parent = nullptr);

    static BankRowModel bankRow(const Q27Model& model, std::int64_t bank);
    // Stores `typed`, trimmed, as the current bank's name and saves the ten names; answers the name as
    // stored.
    static QString storeCurrentBankName(Q27Model& model, const QString& typed);

    // The name field's text.
    QString name() const;
    // Whether the name field has (or has been given) the keyboard focus.
    bool nameFocused() const { return nameFocused_; }
    // SAVE is lit while the field differs from the stored name, blanks included.
    bool saveLit() const;

    // SAVE and Return: stores the name, shows it as stored and lets go of the focus. The sheet stays.
    void renameCurrentBank();
    void pickBank(std::int64_t bank);

    QLineEdit* nameField() const;
    ChipButton* saveButton() const { return save_; }
    ChipButton* closeButton() const { return close_; }
    QAbstractButton* bankButton(std::int64_t bank) const { return rows_.at(std::size_t(bank)); }

    static constexpr double padding = 16;
    static constexpr double spacing = 14;
    static constexpr double rowHeight = 34;
    static constexpr double rowSpacing = 6;

protected:
    void showEvent(QShowEvent* event) override;

private:
    class NameField;

    Q27Model& model_;
    const bool focusName_;
    std::function<void()> dismiss_;
    NameField* field_ = nullptr;
    ChipButton* save_ = nullptr;
    ChipButton* close_ = nullptr;
    std::array<QAbstractButton*, 10> rows_{};
    bool nameFocused_ = false;
    bool appeared_ = false;
};

} // namespace q27
