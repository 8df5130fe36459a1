#pragma once
#include <cstdint>
#include <string>

#include "core/models/UniversalModel.hpp"

// How a download is stored (the `type` field).
enum DownloadType : std::int32_t {
    DownloadTypeHLS = 0,           // a playlist whose segments go into a folder
    DownloadTypeFile = 1,          // one file, stored with ".mp4" appended
    DownloadTypeFileNoExtension = 2,
};

// Where a download stands (the `status` field).
enum DownloadStatus : std::int32_t {
    DownloadStatusQueued = 0,
    DownloadStatusDownloading = 1,
    DownloadStatusPaused = 2,
    DownloadStatusFinished = 3,
    DownloadStatusFailed = 4,
};

// One offline download, mirrored one to one by a row of DownLoadInfo. Never
// built from JSON. An empty text is an absent one (stored as NULL); a new
// record has every text empty and every number 0.
class DownloadModel : public UniversalModel {
    RECORD_PROPERTY(std::string, title, setTitle)
    RECORD_PROPERTY(std::string, video_id, setVideo_id)
    RECORD_PROPERTY(std::string, preview_url, setPreview_url)
    RECORD_PROPERTY(std::string, download_url, setDownload_url)
    RECORD_PROPERTY(std::int64_t, video_size, setVideo_size)
    RECORD_PROPERTY(std::string, savepath, setSavepath)
    RECORD_PROPERTY(std::int32_t, type, setType)
    RECORD_PROPERTY(std::int32_t, status, setStatus)
    RECORD_PROPERTY(float, downloadPersent, setDownloadPersent)
    RECORD_PROPERTY(std::int64_t, numberOfFinished, setNumberOfFinished)
    RECORD_PROPERTY(std::string, tags, setTags)
};
