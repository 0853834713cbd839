// Shared aids of the geometry, light and model tests: a device with a view
// along +y from the origin, boxes placed in it, and materials of a chosen
// sort group.
#pragma once

#include <cmath>
#include <vector>

#include "engine/gr/grlightint.h"
#include "engine/gr/grmatint.h"
#include "engine/gr/grmodelint.h"
#include "tests/engine/gr/grtestutil.h"

class CGrModelTest : public CGrTest
{
  protected:
    void SetUp() override
    {
        CGrTest::SetUp();
        IGrLightReset();
        m_device = MakeDevice();
        GrTransformIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetPerspective(GR_TRANSFORM_PROJECTION, 1.5f, 1000.0f, 1.0f,
                                  GR_PERSPECTIVE_HORIZONTAL);
        GrTransformIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, {0, 0, 0}, {0, 1, 0}, {0, 0, 1});
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        m_texture = GrBuildColorTexture(0xFF808080);
    }

    void TearDown() override
    {
        GrDeviceFlush(m_device);
        for (HGrModel model : m_models)
            HandleClose(model);
        m_models.clear();
        for (HGrMaterial material : m_materials)
            HandleClose(material);
        m_materials.clear();
        HandleClose(m_texture);
        IGrLightReset();
        CGrTest::TearDown();
    }

    // A material of the sort group; lit ones take the vertex colour (and
    // so the lights). Distinct ops give distinct shaders. Groups 1 to 3 and
    // 12 to 14 are opaque (a loaded layer by default), the others
    // translucent (an alpha-blended layer by default).
    HGrMaterial Material(unsigned sort, bool lit = false, uint32_t flags = 0,
                         unsigned op = GR_TEXOPS, HGrTexture texture = nullptr)
    {
        const bool opaque = (sort >= 1 && sort <= 3) || (sort >= 12 && sort <= 14);
        if (op == GR_TEXOPS)
            op = opaque ? GR_TEXOP_LOAD : GR_TEXOP_BLEND_ALPHA;
        if (!texture)
            texture = m_texture;
        const uint32_t layerFlags = lit ? GR_TEXFLAG_MODULATE_ARG | GR_TEXFLAG_ARG_COLOR_VERTEX : 0;
        HGrMaterial material =
            GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, nullptr, flags, sort);
        m_materials.push_back(material);
        return material;
    }

    // A unit box centred at (x, y, z) in a model of its own, captured.
    HGrModel Box(HGrMaterial material, float x, float y, float z = 0)
    {
        HGrGeoset geoset =
            GrBuildBoxGeoset({x - 0.5f, y - 0.5f, z - 0.5f}, {x + 0.5f, y + 0.5f, z + 0.5f});
        HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        HandleClose(geoset);
        GrTransformIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrModelCaptureTransforms(model);
        m_models.push_back(model);
        return model;
    }

    void Close(HGrModel model)
    {
        std::erase(m_models, model);
        HandleClose(model);
    }

    // The frame queue's records of the last flush of the device.
    std::vector<DdiRecord::Record> FlushRecords(uint32_t type)
    {
        DdiRecord::Reset();
        GrDeviceFlush(m_device);
        return DdiRecord::RecordsOfType(type);
    }

    // The commands inside one batch record: (type, words) each.
    static std::vector<DdiRecord::Record> Inside(const DdiRecord::Record& batch)
    {
        std::vector<DdiRecord::Record> out;
        for (size_t at = 4; at < batch.words.size();) {
            uint32_t bytes = batch.words[at];
            DdiRecord::Record r;
            r.type = batch.words[at + 1];
            r.words.assign(batch.words.begin() + long(at),
                           batch.words.begin() + long(at + bytes / 4));
            out.push_back(r);
            at += bytes / 4;
        }
        return out;
    }

    HGrDevice m_device = nullptr;
    HGrTexture m_texture = nullptr;
    std::vector<HGrModel> m_models;
    std::vector<HGrMaterial> m_materials;
};
