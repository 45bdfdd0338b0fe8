#pragma once
// The model of the current report run published as the constant active
// filter "StRepPresAF": AF_CURRENT_SQ_V holds the model's AFCode,
// AF_CURRENT_SQ_VName its title.

class TModelInfo;

class TCurrentModelAF
{
public:
    // Makes the cache when missing (its two fields while it is not open
    // yet) and stores the model's values, empty texts for no model; true
    // when the cache was open before.
    static bool SetCurrentModel(const TModelInfo *Model);
    // Removes the cache when the registry of constant filters exists.
    static void ClearCurrentModel();
};
