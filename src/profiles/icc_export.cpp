/*
 * Builds an ICC output profile in memory by sampling the printer model and the driver's own colour
 * lookup on regular grids. LittleCMS calls sampleDevice or sampleLab for each grid point, and the
 * filled grids become pipelines that makeIccProfile writes as tags. The finished bytes are opened
 * again and tried in transforms before they are returned. Failures detected on the way are thrown
 * as IccExportError, with the LittleCMS objects held by owners that free them.
 */
#include "profiles/icc_export.h"

#include <lcms2.h>

#include <algorithm>
#include <memory>

#include "colour/colour_engine.h"
#include "colour/gma_multipoly_calc.h"
#include "colour/ulut.h"

namespace quendra::profiles {

using colour::Lab;

namespace {

// The cost grows with the power of the inputs: 17^4 is 83,521 model calls, more than the 33^3 =
// 35,937 lookups of the finer Lab grid.
constexpr int kDeviceGrid = 17;   // CMYK -> Lab: 17^4 points
constexpr int kLabGrid = 33;      // Lab -> CMYK: 33^3 points

struct ProfileCloser {
    void operator()(void* p) const { cmsCloseProfile(p); }
};
struct PipelineFree {
    void operator()(cmsPipeline* p) const { cmsPipelineFree(p); }
};
struct MluFree {
    void operator()(cmsMLU* p) const { cmsMLUfree(p); }
};
struct TransformFree {
    void operator()(void* p) const { cmsDeleteTransform(p); }
};
using Profile = std::unique_ptr<void, ProfileCloser>;

// The sampler's cargo: what one grid point is made from.
struct DeviceCargo {
    // Borrowed pointer: the model must live until the sampling is over, which happens inside
    // devicePipeline.
    const PrinterModel* model;
};
struct LabCargo {
    const colour::ColourEngine* engine;
    bool mapped;
};

int sampleDevice(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* c = static_cast<const DeviceCargo*>(cargo);
    const Cmyk inks{in[0] / 65535.0, in[1] / 65535.0, in[2] / 65535.0, in[3] / 65535.0};
    const Lab lab = c->model->toLab(inks);
    // Clamped to the range the 16-bit v4 Lab encoding can hold.
    const cmsCIELab pcs{std::clamp(lab.L, 0.0, 100.0), std::clamp(lab.a, -128.0, 127.0),
                        std::clamp(lab.b, -128.0, 127.0)};
    cmsFloat2LabEncoded(out, &pcs);
    // A zero here would make LittleCMS stop the sampling and report failure.
    return 1;
}

int sampleLab(const cmsUInt16Number in[], cmsUInt16Number out[], void* cargo) {
    const auto* c = static_cast<const LabCargo*>(cargo);
    cmsCIELab pcs;
    cmsLabEncoded2Float(&pcs, in);
    const Cmyk inks = driverInksForLab(*c->engine, {pcs.L, pcs.a, pcs.b}, c->mapped);
    // Adding 0.5 rounds to nearest: 0.5 gives 32768. The clamp comes first because converting an
    // out-of-range double to an integer is undefined; 1.0 gives 65535.5, which truncates to 65535.
    const auto word = [](double v) { return static_cast<cmsUInt16Number>(std::clamp(v, 0.0, 1.0) * 65535.0 + 0.5); };
    out[0] = word(inks.c);
    out[1] = word(inks.m);
    out[2] = word(inks.y);
    out[3] = word(inks.k);
    return 1;
}

// Fills the grid; a grid that cannot be filled is freed.
bool sampled(cmsStage* clut, cmsSAMPLER16 sampler, void* cargo) {
    // A null grid is a failed allocation, passed in unchecked by the callers. After false the
    // caller has nothing left to free.
    if (!clut) return false;
    if (cmsStageSampleCLut16bit(clut, sampler, cargo, 0)) return true;
    cmsStageFree(clut);
    return false;
}

// A table of the lutAtoB / lutBtoA types: identity curves, the grid, identity curves (the
// smallest shape of those types that holds a grid). The pipeline takes the grid either way.
bool withCurves(cmsPipeline* p, cmsStage* clut, int in, int out) {
    // Null curves make LittleCMS build identity ones. An inserted stage belongs to the pipeline,
    // so each failure path below frees just the stages not yet inserted.
    cmsStage* a = cmsStageAllocToneCurves(nullptr, static_cast<cmsUInt32Number>(in), nullptr);
    cmsStage* b = cmsStageAllocToneCurves(nullptr, static_cast<cmsUInt32Number>(out), nullptr);
    const bool ok = a && b && cmsPipelineInsertStage(p, cmsAT_END, a);
    // Nothing is in the pipeline yet, so the grid and whichever curves exist are freed here.
    if (!ok) {
        if (a) cmsStageFree(a);
        if (b) cmsStageFree(b);
        cmsStageFree(clut);
        return false;
    }
    if (!cmsPipelineInsertStage(p, cmsAT_END, clut)) {
        cmsStageFree(clut);
        cmsStageFree(b);
        return false;
    }
    if (!cmsPipelineInsertStage(p, cmsAT_END, b)) {
        cmsStageFree(b);
        return false;
    }
    return true;
}

std::unique_ptr<cmsPipeline, PipelineFree> devicePipeline(const PrinterModel& model) {
    std::unique_ptr<cmsPipeline, PipelineFree> p(cmsPipelineAlloc(nullptr, 4, 3));
    // If the pipeline is null the grid is null too, so sampled() returns false and withCurves is
    // never reached with a null pipeline.
    cmsStage* clut = p ? cmsStageAllocCLut16bit(nullptr, kDeviceGrid, 4, 3, nullptr) : nullptr;
    DeviceCargo cargo{&model};
    if (!sampled(clut, sampleDevice, &cargo) || !withCurves(p.get(), clut, 4, 3))
        throw IccExportError("LittleCMS cannot make the CMYK -> Lab table");
    return p;
}

std::unique_ptr<cmsPipeline, PipelineFree> labPipeline(const colour::ColourEngine& engine, bool mapped) {
    std::unique_ptr<cmsPipeline, PipelineFree> p(cmsPipelineAlloc(nullptr, 3, 4));
    cmsStage* clut = p ? cmsStageAllocCLut16bit(nullptr, kLabGrid, 3, 4, nullptr) : nullptr;
    LabCargo cargo{&engine, mapped};
    if (!sampled(clut, sampleLab, &cargo) || !withCurves(p.get(), clut, 3, 4))
        throw IccExportError("LittleCMS cannot make the Lab -> CMYK table");
    return p;
}

void writeText(cmsHPROFILE profile, cmsTagSignature tag, const std::string& text) {
    std::unique_ptr<cmsMLU, MluFree> mlu(cmsMLUalloc(nullptr, 1));
    // LittleCMS stores its own copy of the tag, so the text object can be freed on return.
    if (!mlu || !cmsMLUsetASCII(mlu.get(), "en", "US", text.c_str()) || !cmsWriteTag(profile, tag, mlu.get()))
        throw IccExportError("LittleCMS cannot write the profile's texts");
}

// The bytes read back as a CMYK output profile with transforms both ways.
void checkReadsBack(const std::vector<std::uint8_t>& bytes) {
    Profile back(cmsOpenProfileFromMem(bytes.data(), static_cast<cmsUInt32Number>(bytes.size())));
    if (!back) throw IccExportError("the ICC profile made does not read back");
    if (cmsGetColorSpace(back.get()) != cmsSigCmykData || cmsGetPCS(back.get()) != cmsSigLabData ||
        cmsGetDeviceClass(back.get()) != cmsSigOutputClass)
        throw IccExportError("the ICC profile made is not a CMYK output profile");
    Profile lab(cmsCreateLab4Profile(nullptr));
    // These are the two intents whose tables makeIccProfile writes; making a transform in both
    // directions makes LittleCMS load each of them.
    for (cmsUInt32Number intent : {INTENT_PERCEPTUAL, INTENT_RELATIVE_COLORIMETRIC}) {
        std::unique_ptr<void, TransformFree> in(
            cmsCreateTransform(lab.get(), TYPE_Lab_DBL, back.get(), TYPE_CMYK_DBL, intent, 0));
        std::unique_ptr<void, TransformFree> out(
            cmsCreateTransform(back.get(), TYPE_CMYK_DBL, lab.get(), TYPE_Lab_DBL, intent, 0));
        if (!in || !out) throw IccExportError("LittleCMS cannot use the ICC profile made");
    }
}

}  // namespace

Cmyk driverInksForLab(const colour::ColourEngine& engine, const Lab& lab, bool mapped) {
    colour::Jab jab = colour::labToJab(engine.conversions, lab);
    // A disabled record skips the mapping even when mapped is true, and the perceptual and
    // colorimetric tables then come out the same.
    if (mapped && !engine.gma.active.disabled) jab = colour::gamutMap(engine, jab);
    const colour::InkValues v = colour::blendLookupTable(engine.lookupTable, colour::normalise(jab));
    // The lookup gives black first, then cyan, magenta and yellow: {51, 255, 0, 0} becomes c = 1,
    // m = 0, y = 0, k = 0.2.
    return {v[1] / 255.0, v[2] / 255.0, v[3] / 255.0, v[0] / 255.0};
}

std::vector<std::uint8_t> makeIccProfile(const PrinterModel& model, const colour::ColourEngine& engine,
                                         const std::string& description) {
    if (!engine.lookupTable.present() || !engine.lookupTable.valid)
        throw IccExportError("the profile has no valid lookup table");
    Profile profile(cmsCreateProfilePlaceholder(nullptr));
    if (!profile) throw IccExportError("LittleCMS cannot make a profile");
    cmsHPROFILE p = profile.get();
    // Set before the tags are written, because LittleCMS picks the table type by version and uses
    // lutAtoB and lutBtoA from version 4 on.
    cmsSetProfileVersion(p, 4.3);
    cmsSetDeviceClass(p, cmsSigOutputClass);
    cmsSetColorSpace(p, cmsSigCmykData);
    cmsSetPCS(p, cmsSigLabData);
    cmsSetHeaderRenderingIntent(p, INTENT_PERCEPTUAL);
    writeText(p, cmsSigProfileDescriptionTag, description);
    writeText(p, cmsSigCopyrightTag, "No copyright, use freely");
    if (!cmsWriteTag(p, cmsSigMediaWhitePointTag, cmsD50_XYZ()))
        throw IccExportError("LittleCMS cannot write the white point");

    const auto toLab = devicePipeline(model);
    const auto mapped = labPipeline(engine, true);
    const auto colorimetric = labPipeline(engine, false);
    // One device pipeline serves both A2B tags, since writing a tag copies it and leaves ownership
    // here.
    if (!cmsWriteTag(p, cmsSigAToB0Tag, toLab.get()) || !cmsWriteTag(p, cmsSigAToB1Tag, toLab.get()) ||
        !cmsWriteTag(p, cmsSigBToA0Tag, mapped.get()) || !cmsWriteTag(p, cmsSigBToA1Tag, colorimetric.get()))
        throw IccExportError("LittleCMS cannot write the tables");

    cmsUInt32Number size = 0;
    // With a null buffer LittleCMS just reports the size needed; the second call below fills the
    // buffer.
    if (!cmsSaveProfileToMem(p, nullptr, &size) || size == 0) throw IccExportError("LittleCMS cannot save the profile");
    std::vector<std::uint8_t> bytes(size);
    if (!cmsSaveProfileToMem(p, bytes.data(), &size)) throw IccExportError("LittleCMS cannot save the profile");
    bytes.resize(size);
    checkReadsBack(bytes);
    return bytes;
}

}  // namespace quendra::profiles
