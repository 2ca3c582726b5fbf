// The small square in the connect dialog that shows the chosen text colour: filled with the
// colour inside a one-pixel black outline.
#pragma once

#include <QColor>
#include <QWidget>

class ColorSwatch : public QWidget {
    Q_OBJECT

public:
    explicit ColorSwatch(QWidget* parent = nullptr);

    QColor color() const;
    // Stores the colour and repaints.
    void setColor(const QColor& color);

private:
    void paintEvent(QPaintEvent* event) override;

    QColor m_color = Qt::black;
};
