// Reference-counted bitmaps. Whoever creates one holds a reference; every
// other holder calls remember() and later forget(), which deletes the bitmap
// with the last reference.
#pragma once

#include <cstdint>

#include "kit/pixel_buffer.h"

class CReferenceCounter {
public:
    CReferenceCounter() = default;
    virtual ~CReferenceCounter() = default;
    CReferenceCounter(const CReferenceCounter&) = delete;
    CReferenceCounter& operator=(const CReferenceCounter&) = delete;

    void remember() noexcept { ++references_; }
    void forget() noexcept {
        if (--references_ == 0) delete this;
    }
    int32_t getNbReference() const noexcept { return references_; }

private:
    int32_t references_ = 1;
};

class CBitmap : public CReferenceCounter {
public:
    // Loads the module's bitmap resource; an unknown or unreadable one gives
    // the empty bitmap (0 x 0), which draws nothing.
    explicit CBitmap(int32_t resourceId);
    // A bitmap made in memory (tests, generated images).
    explicit CBitmap(PixelBuffer pixels) noexcept;

    int32_t getResourceId() const noexcept { return resourceId_; }
    int32_t getWidth() const noexcept { return pixels_.width(); }
    int32_t getHeight() const noexcept { return pixels_.height(); }
    bool isLoaded() const noexcept { return !pixels_.isEmpty(); }
    const PixelBuffer& pixels() const noexcept { return pixels_; }

private:
    ~CBitmap() override = default;

    int32_t resourceId_ = -1;
    PixelBuffer pixels_;
};
