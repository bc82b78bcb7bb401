#pragma once
#include "Q27AU/patterns/PatternPreset.h"

#include <QAbstractButton>
#include <QColor>
#include <QLineEdit>
#include <QRectF>
#include <QScrollArea>
#include <QString>

#include <optional>

class QPainter;

namespace q27 {

// A chip of the pattern presets sheet: a genre chip, or a chooser chip that shows a detail under
// its title. Lit, it is chassis text on an accent box; unlit, inkDim text in a hairline box. It is
// called by its title unless given another name. The title is no button text, so an "&" in it
// (D&B) is a letter, not a shortcut.
class PresetChip : public QAbstractButton {
    Q_OBJECT

public:
    enum class Kind { genre, chooser };

    PresetChip(Kind kind, const QString& title, const QString& detail = {}, QWidget* parent = nullptr);

    Kind kind() const { return kind_; }
    const QString& title() const { return title_; }
    const QString& detail() const { return detail_; }
    bool isLit() const { return lit_; }
    void setLit(bool lit);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    Kind kind_;
    QString title_;
    QString detail_;
    bool lit_ = false;
};

// One preset in the list: its name, genre, length and tempo on a panel box, the name and tempo in
// accent with an accent border at 55 % while it is loaded. A preset of the user's own carries the
// delete mark, a button of its own at the trailing edge. It is called by its texts in a row.
class PresetRow : public QAbstractButton {
    Q_OBJECT

public:
    static constexpr double rowHeight = 34;
    static constexpr double rowInset = 12;
    static constexpr double partSpacing = 10;
    static constexpr double tempoWidth = 58;
    static constexpr double markSide = 22;

    // Where the row's parts stand in a row `width` wide whose texts are as wide as given: the
    // trailing parts keep their places and the name takes what is left, cut short when it must.
    struct Parts {
        QRectF name, genre, length, tempo;
        std::optional<QRectF> mark;
    };
    static Parts parts(double width, double nameWidth, double genreWidth, double lengthWidth, bool withMark);

    explicit PresetRow(PatternPreset preset, QWidget* parent = nullptr);

    const PatternPreset& preset() const { return preset_; }
    const QString& name() const { return name_; }
    bool isLoaded() const { return loaded_; }
    void setLoaded(bool loaded);
    // The delete mark; none on a preset that is not the user's own.
    QAbstractButton* deleteMark() const { return mark_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    Parts partsHere() const;

    PatternPreset preset_;
    QString name_;
    bool loaded_ = false;
    QAbstractButton* mark_ = nullptr;
};

// A row of chips that scrolls sideways with no scroll bar. With `wheelSideways` a vertical wheel
// moves it too; otherwise a vertical wheel goes on to the list around it.
class SidewaysScroller : public QScrollArea {
    Q_OBJECT

public:
    SidewaysScroller(QWidget* content, bool wheelSideways, QWidget* parent = nullptr);

    // Scrolls as little as brings `child`, a widget of the row, whole into view; the row is laid
    // out first, so a child just added counts where it will stand.
    void bringIntoView(QWidget* child);

protected:
    void wheelEvent(QWheelEvent* event) override;

private:
    bool wheelSideways_;
};

// The name field: a dark well with a hairline border, its prompt drawn smaller and dimmer than
// what is typed, every typed letter upper-cased.
class NameField : public QWidget {
    Q_OBJECT

public:
    static constexpr const char* prompt = "NAME THIS PATTERN";

    explicit NameField(QWidget* parent = nullptr);
    QLineEdit* edit() const { return edit_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLineEdit* edit_;
};

} // namespace q27
