#include "MonitorChart.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "RouteMonitor.h"

namespace {

// A round upper end for the time axis: 1, 2 or 5 times a power of ten.
double NiceCeiling(double value) {
  if (value <= 0) return 1;
  const double power = std::pow(10.0, std::floor(std::log10(value)));
  for (const double step : {1.0, 2.0, 5.0, 10.0})
    if (value <= step * power) return step * power;
  return 10 * power;
}

}  // namespace

TMonitorChart::TMonitorChart(QWidget* parent) : QWidget(parent) {
  setMinimumHeight(80);
  setBackgroundRole(QPalette::Base);
  setAutoFillBackground(true);
}

void TMonitorChart::SetHop(const TMonitorHop* hop, const QString& title) {
  hop_ = hop;
  title_ = title;
  update();
}

void TMonitorChart::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.setRenderHint(QPainter::Antialiasing);
  const QFontMetrics fm = fontMetrics();
  const int left = fm.horizontalAdvance("10000 ms") + 8, top = fm.height() + 6;
  const int right = width() - 8, bottom = height() - fm.height() - 6;
  p.setPen(palette().color(QPalette::Text));
  p.drawText(QRect(left, 2, right - left, fm.height()), Qt::AlignLeft | Qt::AlignVCenter,
             title_);
  if (right - left < 20 || bottom - top < 20) return;
  const QRect plot(left, top, right - left, bottom - top);
  p.setPen(palette().color(QPalette::Mid));
  p.drawRect(plot);
  if (!hop_ || hop_->History().empty()) return;

  // What the hop keeps (at most the last ten minutes), ending at the newest
  // sample; a young monitor's samples spread over at least 10 s.
  const auto& history = hop_->History();
  double newest = 0, first = history.front().at, highest = 0;
  for (const TMonitorSample& s : history) {
    newest = std::max(newest, s.at);
    first = std::min(first, s.at);
    highest = std::max(highest, s.rttMs);
  }
  const double span = std::clamp(newest - first, 10.0, kMonitorHistorySeconds);
  const double oldest = newest - span;
  const double ceiling = NiceCeiling(highest * 1.1);
  const auto x = [&](double at) { return plot.left() + (at - oldest) / span * plot.width(); };
  const auto y = [&](double ms) { return plot.bottom() - ms / ceiling * plot.height(); };

  // Grid lines at quarters of the time axis, with their values.
  p.setPen(palette().color(QPalette::Text));
  for (int i = 0; i <= 4; ++i) {
    const double ms = ceiling * i / 4;
    const int at = static_cast<int>(y(ms));
    p.drawText(QRect(0, at - fm.height() / 2, left - 4, fm.height()),
               Qt::AlignRight | Qt::AlignVCenter, QString::number(ms, 'g', 4) + " ms");
  }
  p.drawText(QRect(plot.left(), plot.bottom() + 2, plot.width(), fm.height()),
             Qt::AlignLeft | Qt::AlignTop,
             span >= 60 ? QString("-%1 min").arg(std::round(span / 60))
                        : QString("-%1 s").arg(std::round(span)));
  p.drawText(QRect(plot.left(), plot.bottom() + 2, plot.width(), fm.height()),
             Qt::AlignRight | Qt::AlignTop, "0 s");

  QPainterPath line;
  bool open = false;
  p.setPen(QPen(QColor(200, 30, 30), 2));
  for (const TMonitorSample& s : history) {
    if (s.at < oldest) continue;
    if (s.rttMs < 0) {
      // A lost probe: a mark on the bottom edge, and a gap in the line.
      const double at = x(s.at);
      p.drawLine(QPointF(at, plot.bottom()), QPointF(at, plot.bottom() - 6));
      open = false;
      continue;
    }
    const QPointF point(x(s.at), y(s.rttMs));
    if (open)
      line.lineTo(point);
    else
      line.moveTo(point);
    open = true;
  }
  p.setPen(QPen(palette().color(QPalette::Highlight), 1.5));
  p.drawPath(line);
}
