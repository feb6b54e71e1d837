#pragma once
// What ffprobe and ffmpeg read of a movie: the video stream's facts, its frames decoded to RGB,
// and ffmpeg's per-frame MD5s of that RGB.
#include "support/testsupport.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QStringList>

namespace vltest {

struct MovieProbe {
    bool ok = false;
    QString codec;
    int width = 0, height = 0, frames = -1;  // frames as -count_frames counts them
    QString rate;                            // "25/1"
};

inline MovieProbe ProbeMovie(const QString& path)
{
    MovieProbe p;
    const ToolResult r =
        RunTool("ffprobe", {"-v", "error", "-count_frames", "-select_streams", "v:0", "-show_entries",
                            "stream=codec_name,width,height,nb_read_frames,r_frame_rate", "-of", "json", path});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QJsonArray streams = QJsonDocument::fromJson(r.out).object().value("streams").toArray();
    if (streams.size() != 1)
        return p;
    const QJsonObject s = streams.first().toObject();
    p.ok = true;
    p.codec = s.value("codec_name").toString();
    p.width = s.value("width").toInt();
    p.height = s.value("height").toInt();
    p.frames = s.value("nb_read_frames").toString().toInt();
    p.rate = s.value("r_frame_rate").toString();
    return p;
}

// Every frame of the movie decoded to RGB, top-down.
inline QByteArray DecodeMovieRgb(const QString& path)
{
    const ToolResult r = RunTool("ffmpeg", {"-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    return r.out;
}

// ffmpeg's framemd5 of the movie decoded to rgb24: one MD5 a frame.
inline QStringList MovieFrameMd5s(const QString& path)
{
    const ToolResult r = RunTool("ffmpeg", {"-v", "error", "-i", path, "-pix_fmt", "rgb24", "-f", "framemd5", "-"});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    QStringList sums;
    for (const QByteArray& line : r.out.split('\n'))
        if (!line.startsWith('#') && !line.trimmed().isEmpty())
            sums << QString::fromLatin1(line.split(',').last().trimmed());
    return sums;
}

}  // namespace vltest
