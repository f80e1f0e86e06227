// SPDX-License-Identifier: Zlib
// The exported entry points of the 3D model extension.
#include "SSpatialModel.h"

#include "engine/CTolvanicSoundEngine.h"

namespace tolvanic
{

namespace
{

// Only engines of this library carry a 3D model; an application's own ISoundEngine does not.
CTolvanicSoundEngine* ourEngine(ISoundEngine* engine)
{
	return engine ? dynamic_cast<CTolvanicSoundEngine*>(engine) : 0;
}

} // namespace

TOLVANIC_API bool setSpatialModel(ISoundEngine* engine, const SSpatialModel& model)
{
	CTolvanicSoundEngine* ours = ourEngine(engine);
	return ours && ours->setSpatialModel(model);
}

TOLVANIC_API SSpatialModel getSpatialModel(ISoundEngine* engine)
{
	CTolvanicSoundEngine* ours = ourEngine(engine);
	return ours ? ours->getSpatialModel() : SSpatialModel();
}

} // namespace tolvanic
