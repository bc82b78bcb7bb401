#pragma once
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

namespace q27 {

class ChipButton;

// Stands where a sheet that is not built yet will go: its title, "NOT BUILT YET", a sentence that
// says what is missing, CLOSE, and at most one action of the real sheet that already works.
class PlaceholderSheet : public QWidget {
    Q_OBJECT

public:
    struct Action {
        QString title;
        std::function<void()> run;
    };

    PlaceholderSheet(const QString& title, const QString& sentence, std::function<void()> dismiss,
                     std::optional<Action> action = std::nullopt, QWidget* parent = nullptr);

    static constexpr const char* notBuilt = "NOT BUILT YET";

    const QString& sentence() const { return sentence_; }
    ChipButton* closeButton() const { return close_; }
    ChipButton* actionButton() const { return action_; }

private:
    QString sentence_;
    ChipButton* close_ = nullptr;
    ChipButton* action_ = nullptr;
};

} // namespace q27
