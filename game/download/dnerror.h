// The downloader's error window: the message on a red panel and an OK
// button; returns when closed or when the message loop ends.
#pragma once

void DownloadShowError(const char* text);
