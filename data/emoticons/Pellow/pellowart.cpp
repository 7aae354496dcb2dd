// Draws the pictures of the Pellow theme during the build:
//     pellowart <output directory> [picture.png ...]
// With names given, they must be exactly the pictures drawn here, so that this
// program and emoticons.xml cannot drift apart unnoticed.

#include <QBuffer>
#include <QDir>
#include <QCoreApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QLoggingCategory>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QSaveFile>
#include <QSet>
#include <QStringList>

#include <cmath>
#include <initializer_list>

// Paints a fixed set of 24 by 24 pictures as vector paths and writes each as a PNG file into the
// given directory. main checks any listed names against s_pictures, then passes each entry through
// render, which sets up an antialiased painter and calls the entry's draw function, and through
// writePng. The draw functions share small helpers for paths, brushes and facial features, and
// paint back to front, since later shapes cover earlier ones. They work in canvas units with y
// growing downwards; a function that changes the transform or the clip partway restores it before
// going on with unscaled parts.
Q_LOGGING_CATEGORY(PELLOWART, "grinmark.pellowart", QtWarningMsg)

static constexpr int s_size = 24;

static constexpr QRgb s_ink = 0xff3d2200;
static constexpr QRgb s_faceLight = 0xfffff08a;
static constexpr QRgb s_faceDark = 0xfff2a900;
static constexpr QRgb s_faceOutline = 0xff935400;
static constexpr QRgb s_white = 0xffffffff;
static constexpr QRgb s_tearLight = 0xff8fd3ff;
static constexpr QRgb s_tearDark = 0xff2f8fe0;
static constexpr QRgb s_tearOutline = 0xff1c5f9e;
static constexpr QRgb s_heartLight = 0xffff6d86;
static constexpr QRgb s_heartDark = 0xffd1102f;
static constexpr QRgb s_heartOutline = 0xff7d0016;
static constexpr QRgb s_gold = 0xffffcf1f;
static constexpr QRgb s_goldOutline = 0xffa86c00;

// The two ends of the gradient and the rim colour that face() needs, so that a different mood is a
// matter of passing another set.
struct FaceColors
{
    QRgb light;
    QRgb dark;
    QRgb outline;
};

static constexpr FaceColors s_yellow = {s_faceLight, s_faceDark, s_faceOutline};
static constexpr FaceColors s_red = {0xffffb070, 0xffe0442a, 0xff84200e};
static constexpr FaceColors s_violet = {0xffdcb2ff, 0xff8a3fd4, 0xff4a177d};
static constexpr FaceColors s_green = {0xffdaf3a0, 0xff78b83a, 0xff3c6a17};

// Round caps reach half the width beyond each end point, so a 1.5 wide line is 0.75 longer at both
// ends.
static QPen pen(QRgb rgba, qreal width)
{
    return QPen(QColor::fromRgba(rgba), width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
}

// Sets pen and brush itself, so nothing carries over from the previous shape. NoBrush matters:
// drawPath would fill an open curve as if it were closed.
static void stroke(QPainter &p, const QPainterPath &path, QRgb rgba = s_ink, qreal width = 1.5)
{
    p.setPen(pen(rgba, width));
    p.setBrush(Qt::NoBrush);
    p.drawPath(path);
}

static void fill(QPainter &p, const QPainterPath &path, const QBrush &brush, QRgb outline,
                 qreal width = 1.0)
{
    // A QPen of width 0 is a one-pixel cosmetic line in Qt, not the absence of one, so width 0 has
    // to select NoPen. The outline colour is ignored then.
    if (width > 0)
        p.setPen(pen(outline, width));
    else
        p.setPen(Qt::NoPen);
    p.setBrush(brush);
    p.drawPath(path);
}

static QBrush solid(QRgb rgba)
{
    return QBrush(QColor::fromRgba(rgba));
}

// Light from the upper left on everything round, so the set looks of one piece.
static QBrush shine(QPointF center, qreal radius, QRgb light, QRgb dark)
{
    // The focal point sits up and to the left of the middle: for a face, radius 11 around (12,
    // 12), at about (9.25, 8.33). It stays inside the circle for any radius, being about 0.42
    // radii away.
    QRadialGradient gradient(center, radius, center - QPointF(radius / 4, radius / 3));
    gradient.setColorAt(0, QColor::fromRgba(light));
    gradient.setColorAt(1, QColor::fromRgba(dark));
    return QBrush(gradient);
}

// The limits are canvas coordinates, not fractions of the shape, so callers pass values close to
// the shape's own top and bottom; beyond them the end colours continue.
static QBrush vertical(qreal top, qreal bottom, QRgb upper, QRgb lower)
{
    QLinearGradient gradient(0, top, 0, bottom);
    gradient.setColorAt(0, QColor::fromRgba(upper));
    gradient.setColorAt(1, QColor::fromRgba(lower));
    return QBrush(gradient);
}

// The control point only pulls the line: with ends at y 14.2 and the control at 20, as in
// smileMouth, the middle reaches 17.1.
static QPainterPath curve(QPointF from, QPointF control, QPointF to)
{
    QPainterPath path(from);
    path.quadTo(control, to);
    return path;
}

static QPainterPath polyline(std::initializer_list<QPointF> points)
{
    // The first point is read unconditionally, so the list must not be empty.
    QPainterPath path(*points.begin());
    for (auto it = points.begin() + 1; it != points.end(); ++it)
        path.lineTo(*it);
    return path;
}

static QPainterPath ellipse(QPointF center, qreal rx, qreal ry)
{
    QPainterPath path;
    path.addEllipse(center, rx, ry);
    return path;
}

static QPainterPath roundedRect(const QRectF &rect, qreal radius)
{
    QPainterPath path;
    path.addRoundedRect(rect, radius, radius);
    return path;
}

// Ten corners, 36 degrees apart, alternate between the outer and inner radius. The first one lies
// at -90 degrees, which is straight up because y grows downwards, so the star stands on two tips.
static QPainterPath starPath(QPointF center, qreal outer, qreal inner)
{
    QPainterPath path;
    for (int i = 0; i < 10; ++i) {
        const qreal angle = M_PI * (i / 5.0 - 0.5);
        const qreal r = i % 2 ? inner : outer;
        const QPointF point = center + QPointF(r * std::cos(angle), r * std::sin(angle));
        if (i == 0)
            path.moveTo(point);
        else
            path.lineTo(point);
    }
    path.closeSubpath();
    return path;
}

// Runs from the lower tip up the left side to the notch at (12, 7) and down the right side in
// mirror image around x = 12. It is sized for the whole canvas; a smaller heart needs a scaled
// painter.
static QPainterPath heartPath()
{
    QPainterPath path(QPointF(12, 21.5));
    path.cubicTo(5, 16.5, 1.5, 12, 2, 8);
    path.cubicTo(2.5, 3.5, 9, 2, 12, 7);
    path.cubicTo(15, 2, 21.5, 3.5, 22, 8);
    path.cubicTo(22.5, 12, 19, 16.5, 12, 21.5);
    return path;
}

static QPainterPath dropPath(QPointF tip, qreal length)
{
    // r scales the width with the length: a drop 6 long has r = 2.16 and is about 3 wide at its
    // fullest, as the curve stays well inside its control points.
    const qreal r = length * 0.36;
    const QPointF bottom = tip + QPointF(0, length);
    QPainterPath path(tip);
    path.cubicTo(tip + QPointF(r * 0.5, length * 0.4), bottom + QPointF(r * 1.3, -r * 0.6), bottom);
    path.cubicTo(bottom + QPointF(-r * 1.3, -r * 0.6), tip + QPointF(-r * 0.5, length * 0.4), tip);
    return path;
}

static void drop(QPainter &p, QPointF tip, qreal length)
{
    fill(p, dropPath(tip, length), vertical(tip.y(), tip.y() + length, s_tearLight, s_tearDark),
         s_tearOutline, 0.8);
}

// Faces with something above or beside them (halo, horns, sleep marks) are drawn
// smaller; the features keep their layout because the whole painter is scaled.
static void shrink(QPainter &p, QPointF center, qreal scale)
{
    // Together these send the canvas middle to center: a point q lands at center + scale * (q -
    // 12). The transform stays on the painter, so the caller wraps the call in save and restore.
    // Line widths shrink along with the shapes.
    p.translate(center);
    p.scale(scale, scale);
    p.translate(-s_size / 2.0, -s_size / 2.0);
}

static void face(QPainter &p, const FaceColors &colors = s_yellow)
{
    // With half of the 1.1 outline the disc spans 0.95 to 23.05, just within the 24 units.
    fill(p, ellipse(QPointF(12, 12), 10.5, 10.5), shine(QPointF(12, 12), 11, colors.light, colors.dark),
         colors.outline, 1.1);
}

static void eye(QPainter &p, QPointF center, qreal width = 2.4, qreal height = 3.6)
{
    // Width and height are full extents, while ellipse takes radii.
    fill(p, ellipse(center, width / 2, height / 2), solid(s_ink), s_ink, 0);
}

static void eyes(QPainter &p)
{
    eye(p, QPointF(8.5, 9.5));
    eye(p, QPointF(15.5, 9.5));
}

// A white eyeball with its pupil placed by offset from the middle.
static void eyeball(QPainter &p, QPointF center, qreal rx, qreal ry, QPointF pupil, qreal pupilRadius)
{
    fill(p, ellipse(center, rx, ry), solid(s_white), s_ink, 0.9);
    eye(p, center + pupil, 2 * pupilRadius, 2 * pupilRadius);
}

static void winkEye(QPainter &p, qreal x)
{
    // The control above the ends bends the line upwards, to 8.7 in the middle; closedEye does the
    // reverse.
    stroke(p, curve(QPointF(x - 2.2, 10), QPointF(x, 7.4), QPointF(x + 2.2, 10)));
}

static void happyEye(QPainter &p, qreal x)
{
    stroke(p, polyline({QPointF(x - 2.2, 10.8), QPointF(x, 7.8), QPointF(x + 2.2, 10.8)}));
}

static void closedEye(QPainter &p, qreal x)
{
    stroke(p, curve(QPointF(x - 2.2, 9), QPointF(x, 11.4), QPointF(x + 2.2, 9)));
}

static void smileMouth(QPainter &p)
{
    stroke(p, curve(QPointF(6.8, 14.2), QPointF(12, 20), QPointF(17.2, 14.2)));
}

static void frownMouth(QPainter &p)
{
    stroke(p, curve(QPointF(7.5, 18), QPointF(12, 12.8), QPointF(16.5, 18)));
}

// A wide-open laughing mouth: flat top, round bottom, teeth and a tongue.
static void grinMouth(QPainter &p)
{
    QPainterPath mouth(QPointF(6, 13));
    // Qt counts angles anticlockwise from three o'clock, so this sweep starts at the left, (6,
    // 13.5), and runs through the bottom at y 19.5 to the right.
    mouth.arcTo(QRectF(6, 7.5, 12, 12), 180, 180);
    mouth.closeSubpath();
    fill(p, mouth, solid(0xff6e1a1a), s_ink, 0);
    p.save();
    // Teeth and tongue are drawn larger than the mouth and cut to its shape. The clip goes away
    // with restore, so that the outline below keeps its outer half and covers the edges of the
    // teeth.
    p.setClipPath(mouth);
    fill(p, roundedRect(QRectF(5, 11, 14, 3.6), 1), solid(s_white), s_ink, 0);
    fill(p, ellipse(QPointF(12, 20), 4.2, 2.8), solid(0xffff6f8e), s_ink, 0);
    p.restore();
    fill(p, mouth, Qt::NoBrush, s_ink, 1.1);
}

static void tongueMouth(QPainter &p)
{
    // The path is left open at the top: the fill closes it, but no outline crosses there. The
    // mouth line drawn last covers the join.
    QPainterPath tongue(QPointF(10.5, 14.5));
    tongue.lineTo(10.5, 17.5);
    tongue.arcTo(QRectF(10.5, 15.2, 5, 4.8), 180, 180);
    tongue.lineTo(15.5, 14.5);
    fill(p, tongue, solid(0xffff6f8e), 0xffa0203c, 0.9);
    stroke(p, curve(QPointF(13, 15), QPointF(13, 16.5), QPointF(13, 17.2)), 0xffc03050, 0.7);
    stroke(p, curve(QPointF(7, 13.6), QPointF(12, 16), QPointF(17, 13.6)));
}

static void oMouth(QPainter &p, QPointF center, qreal rx, qreal ry)
{
    fill(p, ellipse(center, rx, ry), solid(0xff6e1a1a), s_ink, 1.1);
}

static void cheeks(QPainter &p)
{
    // The alpha of 0xb0 lets the shading of the face show through.
    fill(p, ellipse(QPointF(5.8, 13.6), 2.4, 1.5), solid(0xb0ff5a78), s_ink, 0);
    fill(p, ellipse(QPointF(18.2, 13.6), 2.4, 1.5), solid(0xb0ff5a78), s_ink, 0);
}

// Larger y is lower. Inner ends below the outer ones give an angry slant, as 5.6 and 7.8 do; inner
// ends above them give a sorrowful one, as 6.8 and 5.6 do.
static void brows(QPainter &p, qreal outerY, qreal innerY)
{
    stroke(p, polyline({QPointF(5.8, outerY), QPointF(10.4, innerY)}), s_ink, 1.4);
    stroke(p, polyline({QPointF(18.2, outerY), QPointF(13.6, innerY)}), s_ink, 1.4);
}

static void zee(QPainter &p, QPointF topLeft, qreal size)
{
    const qreal x = topLeft.x();
    const qreal y = topLeft.y();
    stroke(p, polyline({QPointF(x, y), QPointF(x + size, y), QPointF(x, y + size), QPointF(x + size, y + size)}),
           0xff2a4fa8, 1.1);
}

static void drawSmile(QPainter &p)
{
    // The face is opaque and has to come first, or it would hide the features.
    face(p);
    eyes(p);
    smileMouth(p);
}

static void drawSad(QPainter &p)
{
    face(p);
    eyes(p);
    frownMouth(p);
}

static void drawWink(QPainter &p)
{
    face(p);
    winkEye(p, 8.5);
    eye(p, QPointF(15.5, 9.5));
    smileMouth(p);
}

static void drawGrin(QPainter &p)
{
    face(p);
    eye(p, QPointF(8.5, 8.6), 2.4, 3.4);
    eye(p, QPointF(15.5, 8.6), 2.4, 3.4);
    grinMouth(p);
}

static void drawTongue(QPainter &p)
{
    face(p);
    eyes(p);
    tongueMouth(p);
}

static void drawWinkTongue(QPainter &p)
{
    face(p);
    winkEye(p, 8.5);
    eye(p, QPointF(15.5, 9.5));
    tongueMouth(p);
}

static void drawSurprised(QPainter &p)
{
    face(p);
    eye(p, QPointF(8.5, 9), 2.8, 4);
    eye(p, QPointF(15.5, 9), 2.8, 4);
    stroke(p, curve(QPointF(6.5, 5.2), QPointF(8.5, 3.8), QPointF(10.5, 5.2)), s_ink, 1.1);
    stroke(p, curve(QPointF(13.5, 5.2), QPointF(15.5, 3.8), QPointF(17.5, 5.2)), s_ink, 1.1);
    oMouth(p, QPointF(12, 16.4), 2.6, 3.2);
}

static void drawCry(QPainter &p)
{
    face(p);
    eyes(p);
    brows(p, 6.8, 5.6);
    frownMouth(p);
    // Starts just below the left eye, whose lower edge is at 11.3, and ends at 17.8.
    drop(p, QPointF(7.6, 11.8), 6);
}

static void drawAngry(QPainter &p)
{
    face(p, s_red);
    brows(p, 5.6, 7.8);
    // The eyes sit lower and are flatter than usual, with the top at 8.9, to stay clear of the
    // brows' inner ends at 7.8.
    eye(p, QPointF(8.6, 10.4), 2.4, 3);
    eye(p, QPointF(15.4, 10.4), 2.4, 3);
    frownMouth(p);
}

static void drawLaugh(QPainter &p)
{
    face(p);
    stroke(p, polyline({QPointF(6.2, 6.6), QPointF(10.2, 9), QPointF(6.2, 11.4)}));
    stroke(p, polyline({QPointF(17.8, 6.6), QPointF(13.8, 9), QPointF(17.8, 11.4)}));
    grinMouth(p);
}

static void drawAngel(QPainter &p)
{
    p.save();
    // The shrunken face has its top near y 4.6, which frees the strip above for the halo. The halo
    // itself follows after restore, at full scale.
    shrink(p, QPointF(12, 13.6), 0.86);
    face(p);
    eyes(p);
    smileMouth(p);
    p.restore();
    QPainterPath halo;
    halo.addEllipse(QRectF(5, 0.8, 14, 3.6));
    // Two strokes on one path: the narrow light one leaves 0.7 of the dark one visible on either
    // side.
    stroke(p, halo, 0xffd99a00, 2.6);
    stroke(p, halo, 0xfffff3a0, 1.2);
}

static void drawCool(QPainter &p)
{
    face(p);
    const QRgb frame = 0xff141414;
    // Side pieces and bridge come before the lenses, which cover the ends that reach into them.
    stroke(p, polyline({QPointF(2.4, 8), QPointF(5, 8.6)}), frame, 1.2);
    stroke(p, polyline({QPointF(21.6, 8), QPointF(19, 8.6)}), frame, 1.2);
    stroke(p, polyline({QPointF(10.5, 8.6), QPointF(13.5, 8.6)}), frame, 1.4);
    QPainterPath lenses;
    lenses.moveTo(4.6, 7.6);
    lenses.lineTo(11, 7.6);
    lenses.cubicTo(11, 12.6, 5, 12.6, 4.6, 7.6);
    lenses.moveTo(13, 7.6);
    lenses.lineTo(19.4, 7.6);
    lenses.cubicTo(19, 12.6, 13, 12.6, 13, 7.6);
    fill(p, lenses, vertical(7.6, 11.4, 0xff4a5460, 0xff0c0c10), frame, 1.0);
    stroke(p, polyline({QPointF(6.2, 8.8), QPointF(7.6, 8.8)}), 0xd0ffffff, 0.9);
    stroke(p, polyline({QPointF(14.6, 8.8), QPointF(16, 8.8)}), 0xd0ffffff, 0.9);
    stroke(p, curve(QPointF(7.5, 15), QPointF(12, 19), QPointF(17, 14)));
}

static void drawConfused(QPainter &p)
{
    face(p);
    eyes(p);
    stroke(p, polyline({QPointF(7.5, 17), QPointF(16.5, 14.5)}));
}

static void drawNeutral(QPainter &p)
{
    face(p);
    eyes(p);
    stroke(p, polyline({QPointF(7.5, 16), QPointF(16.5, 16)}));
}

static void drawKiss(QPainter &p)
{
    face(p);
    closedEye(p, 8.5);
    closedEye(p, 15.5);
    QPainterPath lips(QPointF(11.6, 13.4));
    lips.cubicTo(14.8, 13.4, 14.8, 15.6, 12.4, 16);
    lips.cubicTo(14.8, 16.4, 14.8, 18.8, 11.6, 18.6);
    stroke(p, lips, s_ink, 1.4);
    p.save();
    p.translate(15.2, 12.4);
    // At 0.28 the full-size heart is 5.6 wide, and its outline is given as 2.8 so that about 0.8
    // remains.
    p.scale(0.28, 0.28);
    fill(p, heartPath(), solid(0xffff3355), s_heartOutline, 2.8);
    p.restore();
}

static void drawBlush(QPainter &p)
{
    face(p);
    cheeks(p);
    eye(p, QPointF(8.5, 9.8), 2.2, 3.2);
    eye(p, QPointF(15.5, 9.8), 2.2, 3.2);
    stroke(p, curve(QPointF(9, 16), QPointF(12, 18.2), QPointF(15, 16)), s_ink, 1.3);
}

static void drawWorried(QPainter &p)
{
    face(p);
    brows(p, 6.6, 5.2);
    eyes(p);
    QPainterPath mouth(QPointF(7, 16.4));
    // Two curves in opposite directions make a wavy mouth, rising first and then dipping.
    mouth.cubicTo(9.5, 13.6, 10.5, 13.6, 12, 16.2);
    mouth.cubicTo(13.5, 18.8, 14.5, 18.8, 17, 16);
    stroke(p, mouth);
}

static void drawDevil(QPainter &p)
{
    QPainterPath horns(QPointF(3.4, 8));
    horns.quadTo(1.2, 4, 2.6, 0.6);
    horns.quadTo(5, 4, 8.4, 4.2);
    horns.closeSubpath();
    horns.moveTo(20.6, 8);
    horns.quadTo(22.8, 4, 21.4, 0.6);
    horns.quadTo(19, 4, 15.6, 4.2);
    horns.closeSubpath();
    // The horns go first, unscaled, so that the shrunken face covers their lower ends.
    fill(p, horns, vertical(0.6, 8, 0xfff2f2f2, 0xffa8a8b8), 0xff4a177d, 0.9);
    p.save();
    shrink(p, QPointF(12, 13.2), 0.9);
    face(p, s_violet);
    brows(p, 5.6, 7.6);
    eye(p, QPointF(8.6, 10.4), 2.4, 3);
    eye(p, QPointF(15.4, 10.4), 2.4, 3);
    QPainterPath grin(QPointF(6.4, 13.6));
    // The upper and lower edges share their ends; their middles lie at 14.8 and 18.3, which makes
    // the crescent 3.5 thick.
    grin.quadTo(12, 16, 17.6, 13.6);
    grin.quadTo(12, 23, 6.4, 13.6);
    fill(p, grin, solid(0xff3a0a4a), s_ink, 1.1);
    p.restore();
}

static void drawSealed(QPainter &p)
{
    face(p);
    eyes(p);
    stroke(p, polyline({QPointF(6.6, 15.8), QPointF(16.4, 15.8)}), s_ink, 1.5);
    // Strokes at x = 8, 10, 12 and 14; one more at 16 would run into the tab filled next.
    for (qreal x = 8; x <= 14.1; x += 2)
        stroke(p, polyline({QPointF(x, 14.6), QPointF(x, 17)}), s_ink, 1.0);
    fill(p, roundedRect(QRectF(15.6, 15.2, 2.6, 4), 0.9), vertical(15.2, 19.2, 0xffe4e8ec, 0xff8a929c),
         0xff3c444c, 0.8);
}

static void drawHappy(QPainter &p)
{
    face(p);
    happyEye(p, 8.5);
    happyEye(p, 15.5);
    cheeks(p);
    stroke(p, curve(QPointF(8, 15), QPointF(12, 19), QPointF(16, 15)));
}

static void drawAnnoyed(QPainter &p)
{
    face(p);
    stroke(p, polyline({QPointF(6, 10), QPointF(11, 10)}), s_ink, 1.7);
    stroke(p, polyline({QPointF(13, 10), QPointF(18, 10)}), s_ink, 1.7);
    stroke(p, polyline({QPointF(9.5, 16.2), QPointF(14.5, 16.2)}));
    drop(p, QPointF(18.6, 2.8), 5.2);
}

static void drawPuzzled(QPainter &p)
{
    face(p);
    eye(p, QPointF(8, 10.5), 2, 2.4);
    eyeball(p, QPointF(15.6, 9.6), 3.2, 3.6, QPointF(0, 0.4), 1.3);
    stroke(p, curve(QPointF(12.6, 4.6), QPointF(15.6, 3), QPointF(18.6, 4.8)), s_ink, 1.1);
    stroke(p, polyline({QPointF(9, 16.8), QPointF(15, 16.2)}));
}

static void drawCat(QPainter &p)
{
    face(p);
    eyes(p);
    QPainterPath mouth(QPointF(7.6, 14.8));
    mouth.quadTo(9.8, 17.8, 12, 15);
    mouth.quadTo(14.2, 17.8, 16.4, 14.8);
    stroke(p, mouth, s_ink, 1.4);
    for (const qreal y : {13.2, 15.6}) {
        stroke(p, polyline({QPointF(2.6, y - 0.6), QPointF(6, y)}), s_faceOutline, 0.9);
        stroke(p, polyline({QPointF(21.4, y - 0.6), QPointF(18, y)}), s_faceOutline, 0.9);
    }
}

static void drawStarStruck(QPainter &p)
{
    face(p);
    fill(p, starPath(QPointF(8.2, 9.4), 3.8, 1.6), solid(0xffff4030), 0xff8a1200, 0.8);
    fill(p, starPath(QPointF(15.8, 9.4), 3.8, 1.6), solid(0xffff4030), 0xff8a1200, 0.8);
    grinMouth(p);
}

static void drawSleepy(QPainter &p)
{
    p.save();
    // Moved left and down as well as shrunk: the face ends near x 19.8 and y 4.2, which leaves the
    // upper right corner to the two letters.
    shrink(p, QPointF(10.6, 13.4), 0.88);
    face(p);
    closedEye(p, 8.5);
    closedEye(p, 15.5);
    oMouth(p, QPointF(12, 16.6), 1.6, 1.8);
    p.restore();
    zee(p, QPointF(16.6, 4.4), 3.2);
    zee(p, QPointF(19.8, 0.8), 2.6);
}

static void drawRollEyes(QPainter &p)
{
    face(p);
    // The pupil's upper edge is 3.3 above the middle, inside the eyeball's 3.5; a larger offset
    // would push it out.
    eyeball(p, QPointF(8.5, 9.4), 3, 3.5, QPointF(0.4, -2), 1.3);
    eyeball(p, QPointF(15.5, 9.4), 3, 3.5, QPointF(0.4, -2), 1.3);
    stroke(p, polyline({QPointF(9, 16.4), QPointF(15.6, 15.4)}));
}

static void drawNerd(QPainter &p)
{
    face(p);
    const QRgb frame = 0xff2b1a0a;
    fill(p, ellipse(QPointF(8.2, 9.4), 3.4, 3.4), solid(0x90ffffff), frame, 1.3);
    fill(p, ellipse(QPointF(15.8, 9.4), 3.4, 3.4), solid(0x90ffffff), frame, 1.3);
    stroke(p, curve(QPointF(11.6, 9), QPointF(12, 8.2), QPointF(12.4, 9)), frame, 1.2);
    // Painted after the half-transparent lenses, which would otherwise make the eyes pale.
    eye(p, QPointF(8.4, 9.6), 1.8, 2.4);
    eye(p, QPointF(15.6, 9.6), 1.8, 2.4);
    fill(p, roundedRect(QRectF(10, 15.6, 4, 3), 0.6), solid(s_white), s_ink, 0.8);
    stroke(p, polyline({QPointF(12, 15.8), QPointF(12, 18.4)}), s_ink, 0.7);
    stroke(p, curve(QPointF(7, 14.4), QPointF(12, 17.6), QPointF(17, 14.4)));
}

static void drawSick(QPainter &p)
{
    face(p, s_green);
    stroke(p, polyline({QPointF(6.4, 8.4), QPointF(10.2, 10), QPointF(6.4, 11)}), s_ink, 1.3);
    stroke(p, polyline({QPointF(17.6, 8.4), QPointF(13.8, 10), QPointF(17.6, 11)}), s_ink, 1.3);
    QPainterPath mouth(QPointF(7, 16.6));
    // Four arcs from x = 7, 9.5, 12 and 14.5, bent up, down, up, down. The steps of 2.5 are exact
    // in binary, so comparing x with 7 and 12 works; the limit of 16.9 stops the loop at 17.
    for (qreal x = 7; x < 16.9; x += 2.5)
        mouth.quadTo(x + 1.25, x == 7 || x == 12 ? 14.6 : 18.4, x + 2.5, 16.6);
    stroke(p, mouth, s_ink, 1.3);
}

static void drawJoy(QPainter &p)
{
    face(p);
    happyEye(p, 8.5);
    happyEye(p, 15.5);
    grinMouth(p);
    drop(p, QPointF(4.2, 9.2), 5.6);
    drop(p, QPointF(19.8, 9.2), 5.6);
}

static void drawHorrified(QPainter &p)
{
    face(p);
    for (const qreal x : {8.4, 12.0, 15.6})
        stroke(p, polyline({QPointF(x, 2.6), QPointF(x, 5.2)}), 0xc03c6ac8, 1.2);
    eyeball(p, QPointF(8.5, 9.4), 2.7, 3.1, QPointF(0, 0.2), 1.2);
    eyeball(p, QPointF(15.5, 9.4), 2.7, 3.1, QPointF(0, 0.2), 1.2);
    QPainterPath mouth(QPointF(7, 19.4));
    // The negative sweep goes from the left over the top at y 14, the opposite of grinMouth, so
    // the mouth is a dome with a flat bottom.
    mouth.arcTo(QRectF(7, 14, 10, 10.8), 180, -180);
    mouth.closeSubpath();
    fill(p, mouth, solid(0xff6e1a1a), s_ink, 1.1);
}

static void drawHeart(QPainter &p)
{
    fill(p, heartPath(), shine(QPointF(12, 11), 12, s_heartLight, s_heartDark), s_heartOutline, 1.1);
    fill(p, ellipse(QPointF(6.8, 7.4), 1.8, 1.2), solid(0xb0ffffff), s_ink, 0);
}

static void drawBrokenHeart(QPainter &p)
{
    // The crack runs from the top edge of the canvas to the bottom. Each half adds the two canvas
    // corners on its side, and the result serves as a clip.
    const QPolygonF crack({QPointF(12, 0), QPointF(12, 7), QPointF(10.4, 10.4), QPointF(13.4, 13),
                           QPointF(10.6, 16.6), QPointF(12, 24)});
    QPolygonF left = crack;
    left << QPointF(0, 24) << QPointF(0, 0);
    QPolygonF right = crack;
    right << QPointF(24, 24) << QPointF(24, 0);
    for (const auto &half : {std::make_pair(left, -1.2), std::make_pair(right, 1.2)}) {
        p.save();
        // Turns each half by 7.2 degrees around (12, 20), near the tip, and moves it 1.2 outwards,
        // so the gap is widest at the top. The clip is set under this transform and moves with the
        // half.
        p.translate(12, 20);
        p.rotate(half.second * 6);
        p.translate(-12 + half.second, -20);
        QPainterPath clip;
        clip.addPolygon(half.first);
        p.setClipPath(clip);
        fill(p, heartPath(), shine(QPointF(12, 11), 12, 0xffe0506a, 0xffa00a24), s_heartOutline, 1.1);
        QPainterPath edge;
        edge.addPolygon(crack);
        // Replaces the clip of the half, so the crack is stroked at full width but still ends at
        // the heart's rim.
        p.setClipPath(heartPath());
        stroke(p, edge, s_heartOutline, 1.1);
        p.restore();
    }
}

static void drawThumbsUp(QPainter &p)
{
    fill(p, roundedRect(QRectF(2.4, 11, 4.2, 10.6), 1), vertical(11, 21.6, 0xff5f9cff, 0xff2a5fc0),
         0xff173a7a, 1.0);
    // One brush for fist and thumb: the gradient is fixed to the canvas, so the shading runs on
    // from one to the other.
    const QBrush skin = shine(QPointF(12, 14), 11, s_faceLight, s_faceDark);
    fill(p, roundedRect(QRectF(6.6, 10.6, 12.6, 11), 3), skin, s_faceOutline, 1.1);
    fill(p, roundedRect(QRectF(7, 2.4, 5.4, 11), 2.7), skin, s_faceOutline, 1.1);
    for (const qreal y : {13.4, 16.2, 19.0})
        stroke(p, polyline({QPointF(13.2, y), QPointF(18.6, y)}), s_faceOutline, 1.0);
}

static void drawThumbsDown(QPainter &p)
{
    // A half turn maps (x, y) to (24 - x, 24 - y), and the light then falls from the lower right.
    // It is not undone, which works because render gives each picture its own painter.
    p.translate(s_size, s_size);
    p.rotate(180);
    drawThumbsUp(p);
}

static void drawStar(QPainter &p)
{
    // The centre is 0.8 low because the upper tip is farther from it, measured vertically, than
    // the two lower ones: the star spans about 1.6 to 21.9.
    fill(p, starPath(QPointF(12, 12.8), 11.2, 4.8), shine(QPointF(12, 12), 11, 0xfffff6b0, 0xffffb800),
         s_goldOutline, 1.1);
}

static void drawSun(QPainter &p)
{
    QPainterPath rays;
    for (int i = 0; i < 8; ++i) {
        const qreal angle = M_PI * i / 4;
        auto at = [angle](qreal r, qreal offset) {
            return QPointF(12 + r * std::cos(angle + offset), 12 + r * std::sin(angle + offset));
        };
        // A ray is a triangle with its tip at 11.2 and its base corners 0.34 radians to either
        // side; the disc of radius 6.4 is painted later and hides the base.
        rays.moveTo(at(11.2, 0));
        rays.lineTo(at(6.4, 0.34));
        rays.lineTo(at(6.4, -0.34));
        rays.closeSubpath();
    }
    fill(p, rays, solid(0xffffa800), 0xffc05a00, 0.8);
    fill(p, ellipse(QPointF(12, 12), 6.4, 6.4), shine(QPointF(12, 12), 7, 0xfffff38a, 0xffffb000),
         0xffc05a00, 1.0);
}

static void drawMoon(QPainter &p)
{
    // Cutting the second disc out gives a real crescent, so the outline follows the inner curve
    // and the stars stand on a transparent ground.
    const QPainterPath crescent =
        ellipse(QPointF(11, 12.4), 9.6, 9.6).subtracted(ellipse(QPointF(16, 9.4), 8, 8));
    fill(p, crescent, shine(QPointF(8, 12), 11, 0xfffff6b4, 0xfff0b400), 0xff9a6400, 1.0);
    fill(p, starPath(QPointF(17.6, 10.4), 3.2, 1.3), solid(s_gold), s_goldOutline, 0.7);
    fill(p, starPath(QPointF(20.2, 3.4), 2.2, 0.9), solid(s_gold), s_goldOutline, 0.6);
}

static void drawRose(QPainter &p)
{
    stroke(p, curve(QPointF(12, 11), QPointF(10.6, 17), QPointF(12.6, 22.8)), 0xff2c7a2c, 1.6);
    QPainterPath leaves(QPointF(11.4, 16.6));
    leaves.quadTo(8.6, 12.2, 4.8, 14.4);
    leaves.quadTo(7.6, 18, 11.4, 16.6);
    leaves.moveTo(12, 19.6);
    leaves.quadTo(15, 15.2, 19, 16.8);
    leaves.quadTo(16.4, 20.6, 12, 19.6);
    fill(p, leaves, solid(0xff4cb84c), 0xff25602a, 0.8);
    QPainterPath bloom(QPointF(6.4, 4.4));
    bloom.quadTo(9, 6, 12, 2);
    bloom.quadTo(15, 6, 17.6, 4.4);
    bloom.cubicTo(18.4, 10.4, 15.6, 12.6, 12, 12.6);
    bloom.cubicTo(8.4, 12.6, 5.6, 10.4, 6.4, 4.4);
    fill(p, bloom, shine(QPointF(12, 7), 7, 0xffff6478, 0xffc00c2a), 0xff6e0016, 1.0);
    stroke(p, curve(QPointF(8.6, 6.6), QPointF(12, 11), QPointF(15.4, 6.6)), 0xff80001c, 1.0);
    stroke(p, curve(QPointF(10.4, 6), QPointF(12, 7.6), QPointF(13.6, 5.4)), 0xff80001c, 0.9);
}

static void drawCoffee(QPainter &p)
{
    fill(p, ellipse(QPointF(11.4, 20.4), 9.4, 2.2), solid(0xffdcdcdc), 0xff6e6e6e, 0.9);
    // Wide grey, then narrow white on the same ellipse draws a hollow handle; the cup painted
    // after it hides the left part.
    stroke(p, ellipse(QPointF(17.8, 13.6), 2.8, 2.8), 0xff6e6e6e, 1.8);
    stroke(p, ellipse(QPointF(17.8, 13.6), 2.8, 2.8), 0xfff4f4f4, 0.7);
    QPainterPath cup(QPointF(4.4, 10));
    cup.lineTo(18, 10);
    cup.cubicTo(18, 16.4, 15.6, 20, 11.2, 20);
    cup.cubicTo(6.8, 20, 4.4, 16.4, 4.4, 10);
    fill(p, cup, vertical(10, 20, 0xffffffff, 0xffcfd3d8), 0xff6e6e6e, 1.0);
    fill(p, ellipse(QPointF(11.2, 10.2), 6.8, 1.6), solid(0xff6b3a1e), 0xff6e6e6e, 0.9);
    for (const qreal x : {8.6, 13.2}) {
        QPainterPath steam(QPointF(x, 7.6));
        steam.cubicTo(x - 1.8, 6, x + 1.8, 4, x, 1.6);
        stroke(p, steam, 0xff9aa0a8, 1.2);
    }
}

static void drawBeer(QPainter &p)
{
    stroke(p, roundedRect(QRectF(14.6, 10, 5.6, 8), 2.4), 0xff9a6200, 2.2);
    fill(p, roundedRect(QRectF(4, 7, 11.6, 15), 1.6), vertical(7, 22, 0xffffd45a, 0xffe49000),
         0xff8a5200, 1.0);
    for (const QPointF &bubble : {QPointF(7.4, 13), QPointF(11, 16.4), QPointF(8.4, 19), QPointF(12.4, 11.6)})
        fill(p, ellipse(bubble, 0.8, 0.8), solid(0xc0ffffff), s_ink, 0);
    QPainterPath foam = roundedRect(QRectF(3.4, 6, 12.8, 3.4), 1.6);
    // United into one outline; separate shapes would show their edges inside the foam.
    foam = foam.united(ellipse(QPointF(6.4, 5.8), 2.8, 2.6));
    foam = foam.united(ellipse(QPointF(10.2, 4.6), 3.2, 3));
    foam = foam.united(ellipse(QPointF(13.8, 5.8), 2.6, 2.4));
    fill(p, foam, vertical(1.6, 9.4, 0xffffffff, 0xffe8e8e8), 0xffa0a0a0, 0.8);
}

static void drawCake(QPainter &p)
{
    fill(p, ellipse(QPointF(12, 21), 10.6, 1.8), solid(0xffe2e6ea), 0xff7a8088, 0.8);
    fill(p, roundedRect(QRectF(3.6, 12, 16.8, 8.6), 0.6), vertical(12, 20.6, 0xffd89660, 0xffa8622e),
         0xff5e3212, 1.0);
    QPainterPath frosting(QPointF(3.6, 12));
    frosting.lineTo(20.4, 12);
    frosting.lineTo(20.4, 14);
    // Four scallops of 4.2 from right to left, ending at x 3.6. The repeated subtraction is not
    // exact, so the limit is 4, well away from both the last start at 7.8 and the end.
    for (qreal x = 20.4; x > 4; x -= 4.2)
        frosting.quadTo(x - 2.1, 17.2, x - 4.2, 14);
    frosting.closeSubpath();
    fill(p, frosting, solid(0xffff8ec2), 0xffb8387a, 0.8);
    fill(p, roundedRect(QRectF(10.8, 5.6, 2.4, 6.4), 0.5), solid(0xff62aeff), 0xff1f5aa0, 0.8);
    QPainterPath flame(QPointF(12, 0.8));
    flame.cubicTo(14.6, 3.4, 13.8, 5.4, 12, 5.4);
    flame.cubicTo(10.2, 5.4, 9.4, 3.4, 12, 0.8);
    fill(p, flame, vertical(0.8, 5.4, 0xffffe040, 0xffff5a00), 0xffc04000, 0.6);
}

static void drawGift(QPainter &p)
{
    const QRgb edge = 0xff7e0c16;
    const QRgb ribbonEdge = 0xffa87600;
    fill(p, roundedRect(QRectF(4, 11, 16, 10.6), 0.8), vertical(11, 21.6, 0xffff4652, 0xffc8141f), edge, 1.0);
    fill(p, roundedRect(QRectF(2.8, 8, 18.4, 3.8), 0.8), vertical(8, 11.8, 0xffff6470, 0xffe02430), edge, 1.0);
    fill(p, roundedRect(QRectF(10.4, 8.5, 3.2, 12.6), 0), solid(s_gold), ribbonEdge, 0);
    QPainterPath bow;
    bow.moveTo(12, 7.4);
    bow.cubicTo(9, 2.2, 4.4, 3.6, 6.8, 7.4);
    bow.closeSubpath();
    bow.moveTo(12, 7.4);
    bow.cubicTo(15, 2.2, 19.6, 3.6, 17.2, 7.4);
    bow.closeSubpath();
    fill(p, bow, solid(s_gold), ribbonEdge, 0.9);
    fill(p, ellipse(QPointF(12, 7.4), 1.6, 1.4), solid(0xffffe680), ribbonEdge, 0.8);
}

static void drawBulb(QPainter &p)
{
    // With y growing downwards, 180 to 360 degrees is the upper half, so no ray falls on the
    // socket.
    for (const qreal degrees : {180.0, 225.0, 270.0, 315.0, 0.0}) {
        const qreal angle = degrees * M_PI / 180;
        const QPointF dir(std::cos(angle), std::sin(angle));
        stroke(p, polyline({QPointF(12, 9) + 7.6 * dir, QPointF(12, 9) + 9.6 * dir}), 0xffe0a000, 1.3);
    }
    QPainterPath glass = ellipse(QPointF(12, 9), 6, 6);
    glass.addPolygon(QPolygonF({QPointF(8.2, 12.4), QPointF(15.8, 12.4), QPointF(14.4, 16.6),
                                QPointF(9.6, 16.6)}));
    // Merges circle and neck; otherwise the outline would also run through the glass where they
    // overlap, and the odd-even rule would leave the overlap empty.
    glass = glass.simplified();
    fill(p, glass, shine(QPointF(12, 9), 7, 0xfffffbd0, 0xffffcc10), 0xff9a7000, 1.0);
    stroke(p, curve(QPointF(10.6, 16.2), QPointF(11, 11.6), QPointF(12, 11.6)), 0xffc08a00, 0.8);
    stroke(p, curve(QPointF(13.4, 16.2), QPointF(13, 11.6), QPointF(12, 11.6)), 0xffc08a00, 0.8);
    fill(p, roundedRect(QRectF(9.4, 16.6, 5.2, 4.2), 0.8), vertical(16.6, 20.8, 0xffc4ccd4, 0xff7d8690),
         0xff49525c, 0.8);
    stroke(p, polyline({QPointF(9.6, 18), QPointF(14.4, 18)}), 0xff49525c, 0.7);
    stroke(p, polyline({QPointF(9.6, 19.4), QPointF(14.4, 19.4)}), 0xff49525c, 0.7);
    fill(p, roundedRect(QRectF(10.8, 20.8, 2.4, 1.6), 0.6), solid(0xff3a4048), s_ink, 0);
}

static void drawNote(QPainter &p)
{
    const QRgb blue = 0xff2848a0;
    QPainterPath beam(QPointF(9.4, 4.8));
    beam.lineTo(19.6, 2.2);
    beam.lineTo(19.6, 5.4);
    beam.lineTo(9.4, 8);
    beam.closeSubpath();
    fill(p, beam, solid(blue), blue, 0.6);
    stroke(p, polyline({QPointF(9.4, 5.4), QPointF(9.4, 18.4)}), blue, 1.5);
    stroke(p, polyline({QPointF(19.6, 3), QPointF(19.6, 16.2)}), blue, 1.5);
    for (const QPointF &head : {QPointF(6.8, 18.8), QPointF(17, 16.6)}) {
        p.save();
        p.translate(head);
        p.rotate(-22);
        fill(p, ellipse(QPointF(0, 0), 3.2, 2.3), solid(blue), blue, 0.6);
        p.restore();
    }
}

static void drawClock(QPainter &p)
{
    const QRgb dark = 0xff24303e;
    fill(p, ellipse(QPointF(12, 12), 10.2, 10.2), vertical(2, 22, 0xffffffff, 0xffdde4ee), dark, 1.5);
    for (int i = 0; i < 12; ++i) {
        const qreal angle = M_PI * i / 6;
        const QPointF dir(std::cos(angle), std::sin(angle));
        // Multiples of three are the quarter hours: longer and thicker marks, from 6.8 instead of
        // 8.
        const qreal inner = i % 3 ? 8 : 6.8;
        stroke(p, polyline({QPointF(12, 12) + inner * dir, QPointF(12, 12) + 8.6 * dir}), dark,
               i % 3 ? 0.7 : 1.3);
    }
    // The short thick hand and the long thin one show roughly ten past ten.
    stroke(p, polyline({QPointF(12, 12), QPointF(8, 9.4)}), dark, 1.8);
    stroke(p, polyline({QPointF(12, 12), QPointF(17.2, 7.4)}), dark, 1.2);
    fill(p, ellipse(QPointF(12, 12), 1.2, 1.2), solid(0xffd02030), s_ink, 0);
}

static void drawRain(QPainter &p)
{
    QPainterPath cloud = roundedRect(QRectF(3, 9.6, 18, 5.6), 2.8);
    cloud = cloud.united(ellipse(QPointF(8.6, 9.6), 4.2, 4.2));
    cloud = cloud.united(ellipse(QPointF(14, 7.6), 5, 5));
    fill(p, cloud, vertical(2.6, 15.2, 0xfff2f5f8, 0xffa8b6c4), 0xff526070, 1.0);
    drop(p, QPointF(7, 16.4), 5.2);
    drop(p, QPointF(12, 17.6), 5.2);
    drop(p, QPointF(17, 16.4), 5.2);
}

static void drawMail(QPainter &p)
{
    const QRgb edge = 0xff5c6875;
    fill(p, roundedRect(QRectF(2.2, 5.6, 19.6, 13.6), 1.2), vertical(5.6, 19.2, 0xffffffff, 0xffdfe4ea),
         edge, 1.0);
    stroke(p, polyline({QPointF(2.8, 18.6), QPointF(9.6, 12.6)}), 0xff9aa4ae, 0.8);
    stroke(p, polyline({QPointF(21.2, 18.6), QPointF(14.4, 12.6)}), 0xff9aa4ae, 0.8);
    stroke(p, polyline({QPointF(2.6, 6.2), QPointF(12, 13.6), QPointF(21.4, 6.2)}), edge, 1.1);
    // Covers the point where the flap's two edges meet, at (12, 13.6).
    fill(p, ellipse(QPointF(12, 13.4), 2.2, 2.2), shine(QPointF(12, 13.4), 2.4, 0xffff6a6a, 0xffb81020),
         0xff70000c, 0.7);
}

// A file name and the function that paints it. The name is plain ASCII, read with fromLatin1, and
// is used both for the check in main and for the output path.
struct Picture
{
    const char *file;
    void (*draw)(QPainter &);
};

// The single list behind the check and the output: a new picture needs an entry here and, if the
// build passes names, its name there as well, or main stops before writing anything.
static constexpr Picture s_pictures[] = {
    {"smile.png", drawSmile},
    {"sad.png", drawSad},
    {"wink.png", drawWink},
    {"grin.png", drawGrin},
    {"tongue.png", drawTongue},
    {"winktongue.png", drawWinkTongue},
    {"surprised.png", drawSurprised},
    {"cry.png", drawCry},
    {"angry.png", drawAngry},
    {"laugh.png", drawLaugh},
    {"angel.png", drawAngel},
    {"cool.png", drawCool},
    {"confused.png", drawConfused},
    {"neutral.png", drawNeutral},
    {"kiss.png", drawKiss},
    {"blush.png", drawBlush},
    {"worried.png", drawWorried},
    {"devil.png", drawDevil},
    {"sealed.png", drawSealed},
    {"happy.png", drawHappy},
    {"annoyed.png", drawAnnoyed},
    {"puzzled.png", drawPuzzled},
    {"cat.png", drawCat},
    {"starstruck.png", drawStarStruck},
    {"sleepy.png", drawSleepy},
    {"rolleyes.png", drawRollEyes},
    {"nerd.png", drawNerd},
    {"sick.png", drawSick},
    {"joy.png", drawJoy},
    {"horrified.png", drawHorrified},
    {"heart.png", drawHeart},
    {"brokenheart.png", drawBrokenHeart},
    {"thumbsup.png", drawThumbsUp},
    {"thumbsdown.png", drawThumbsDown},
    {"star.png", drawStar},
    {"sun.png", drawSun},
    {"moon.png", drawMoon},
    {"rose.png", drawRose},
    {"coffee.png", drawCoffee},
    {"beer.png", drawBeer},
    {"cake.png", drawCake},
    {"gift.png", drawGift},
    {"bulb.png", drawBulb},
    {"note.png", drawNote},
    {"clock.png", drawClock},
    {"rain.png", drawRain},
    {"mail.png", drawMail},
};

static QImage render(const Picture &picture)
{
    QImage image(s_size, s_size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so the ground must be cleared before painting.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    picture.draw(painter);
    painter.end();
    // Painting uses premultiplied colours, which blend faster; PNG stores plain alpha, so the
    // result is converted.
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Through QSaveFile, so that an interrupted build never leaves a truncated
// picture that looks newer than this program.
static bool writePng(const QImage &image, const QString &path)
{
    // Encoded in memory first, so an encoder failure never touches the target.
    QByteArray data;
    QBuffer buffer(&data);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    if (!writer.write(image)) {
        qCCritical(PELLOWART) << "Could not write" << path << writer.errorString();
        return false;
    }
    QSaveFile file(path);
    // The target is replaced only by commit. If opening or writing fails, commit is not reached
    // and an existing picture stays as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit()) {
        qCCritical(PELLOWART) << "Could not write" << path << file.errorString();
        return false;
    }
    return true;
}

// Returns 2 without arguments and 1 when the names do not match or something could not be written.
// The name check comes before the directory is created, so a mismatch leaves no output.
int main(int argc, char **argv)
{
    // Painting paths into a QImage needs no platform plug-in, so this runs
    // without a display as the build requires; no text is drawn, so no fonts.
    QCoreApplication app(argc, argv);

    const QStringList args = QCoreApplication::arguments().mid(1);
    if (args.isEmpty()) {
        qCCritical(PELLOWART) << "Usage: pellowart <output directory> [picture.png ...]";
        return 2;
    }

    bool ok = true;
    const QStringList wanted = args.mid(1);
    if (!wanted.isEmpty()) {
        QSet<QString> drawn;
        for (const Picture &picture : s_pictures)
            drawn.insert(QString::fromLatin1(picture.file));
        const QSet<QString> listed(wanted.cbegin(), wanted.cend());
        QStringList missing = (listed - drawn).values();
        QStringList unlisted = (drawn - listed).values();
        // Sets have no fixed order; sorting keeps the messages the same from run to run.
        missing.sort();
        unlisted.sort();
        for (const QString &name : qAsConst(missing))
            qCCritical(PELLOWART) << "No drawing for" << name;
        for (const QString &name : qAsConst(unlisted))
            qCCritical(PELLOWART) << "Drawn but not listed:" << name;
        ok = missing.isEmpty() && unlisted.isEmpty();
        if (!ok)
            return 1;
    }

    const QDir out(args.first());
    if (!QDir().mkpath(out.path())) {
        qCCritical(PELLOWART) << "Could not create" << out.path();
        return 1;
    }
    // writePng stands before && so that one failure does not keep the other pictures from being
    // written.
    for (const Picture &picture : s_pictures)
        ok = writePng(render(picture), out.filePath(QString::fromLatin1(picture.file))) && ok;
    return ok ? 0 : 1;
}
