// The chart under the route monitor's list: the round-trip times of one hop
// over the last ten minutes, lost probes marked along the bottom edge.
#pragma once

#include <QString>
#include <QWidget>

class TMonitorHop;

class TMonitorChart : public QWidget {
 public:
  explicit TMonitorChart(QWidget* parent = nullptr);
  // The hop to draw (nullptr: none) and the chart's title; the hop must
  // live until the next call. The chart is drawn again at the window's
  // next turn.
  void SetHop(const TMonitorHop* hop, const QString& title);
  const TMonitorHop* Hop() const { return hop_; }
  QSize sizeHint() const override { return {400, 140}; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  const TMonitorHop* hop_ = nullptr;
  QString title_;
};
