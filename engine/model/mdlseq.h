// Sequence playback of model instances: the primary and secondary slots,
// cross-fades, explicit blends, the loop seam, deformer entries, the lookup
// of sequences by key and the module's fallback table of keys.
#pragma once

#include "engine/model/mdlint.h"

#include <cstdint>

// The records with `key`: index of the first (lower bound) and count.
void MdlSeqFindSequences(const CModel* model, uint32_t key, uint32_t* start, uint32_t* count);
// Starts the deformer entries of a sequence's deformer record of `variant`
// (or the next variant of the key), sorted by geo-anim.
void MdlSeqStartDeformers(CModel* model, const MdlSequence* sequence, uint32_t variant,
                          float weight, uint32_t flags);
// Every entry of the sequence to start + t x (end - start), t within 0..1.
void MdlSeqSetDeformerPosition(CModel* model, const MdlSequence* sequence, float t);
void MdlSeqStopDeformers(CModel* model, const MdlSequence* sequence);
// The module's table of fallback keys, made once.
void MdlSeqCreateFallbackTable(uint32_t count, const uint32_t (*pairs)[2]);
// The fallback key of `key` (0xffffffff: none).
uint32_t MdlSeqGetFallback(uint32_t key);
// Drops the table (tests and shut-down).
void MdlSeqDestroyFallbackTable();

// The common start of a sequence on the primary slot.
void ModelStartSequence(CModel* model, const MdlSequence* sequence, uint32_t flags);
// Advances every slot by dt (model time units), fires the events crossed
// and returns the secondary slot's weight for the pose pass.
float ModelAdvanceSequences(CModel* model, int32_t dt);
// The sequence a key plays on a model: the first with the key, else the
// first with its fallback, else the skeleton's first (null without any).
const MdlSequence* ModelFindSequenceForKey(const CModel* model, uint32_t key);
