#pragma once

#include <QLabel>
#include <QString>

// One line of text cut to the label's width with an ellipsis, the whole text as its tooltip: a long value never
// widens the window it is in.
class TElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit TElidedLabel(QWidget* parent);

    void SetFullText(const QString& text);
    const QString& FullText() const { return FFullText; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void Elide();

    QString FFullText;
};
