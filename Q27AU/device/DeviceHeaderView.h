#pragma once
#include <QWidget>

#include <array>
#include <memory>

namespace q27 {

class FaceButton;
class GravelManualMark;
class Q27DeviceScreen;

// The header row: the wordmark (it opens the field manual and carries the manual's mark), the
// previous-bank chevron, the bank chip (it opens the presets sheet), the next-bank chevron, free
// space, and the tape button. Sizes follow the row's height H; the sides are padded by 0.01 of the
// layout's reference width W. Painted in points scaled by k.
class DeviceHeaderView : public QWidget {
    Q_OBJECT

public:
    enum Button { wordmark, previousBank, bankChip, nextBank, tape };

    DeviceHeaderView(Q27DeviceScreen& screen, double scale, QWidget* parent = nullptr);
    ~DeviceHeaderView() override;

    void setScale(double scale);
    void setReferenceWidth(double points);

    FaceButton& button(Button which) const { return *buttons_[which]; }

    static constexpr double spacing = 8;
    static constexpr double cornerRadius = 7;

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void relayout();
    double h() const { return height() / scale_; }

    Q27DeviceScreen& screen_;
    double scale_;
    double referenceWidth_ = 0;
    std::array<FaceButton*, 5> buttons_{};
    std::unique_ptr<GravelManualMark> manualMark_;
};

} // namespace q27
