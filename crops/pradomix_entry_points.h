/*
 * Keeps the library's interface in one macro list from which other code generates what it needs.
 * The coupling expands it twice: once to declare a null function pointer per entry, once to look
 * each name up and store it. Both expansions read the same line, so a pointer's type and its
 * lookup cannot drift apart. The last field decides whether a missing name ends the run or just
 * leaves the pointer null. The types must match the library's own, because a lookup by name checks
 * neither arguments nor result.
 */
#pragma once
// The entry points of the outside grassland-population library, in binding
// order, each as PDX_ENTRY(name, result, (argument types), true). The library
// exports them as C functions; the program looks each up as "_" + name and,
// where the library lacks the "_", as the name itself. Species and layers
// are 0-based indices; every argument passes by value.
//
// A user defines PDX_ENTRY and expands PDX_ENTRY_POINTS.
#include <cstdint>

// Must equal the number of entries in the list below, so adding or removing one means changing it
// too. Before calling an entry marked false, set it to true; otherwise a library without that name
// leaves a null pointer to be called. Mind the argument order: species setters take the index
// first, but setPWP, setFC, setSoilWater and setSoilNitrogen take the value first and the layer
// second. Swapped arguments still compile, since int and double convert silently, and 0.25 would
// become layer 0.
inline constexpr int pdx_entry_count = 108;

// clang-format off
#define PDX_ENTRY_POINTS \
  PDX_ENTRY(loadParameter, void, (), true) \
  PDX_ENTRY(init, void, (), true) \
  PDX_ENTRY(step, void, (double), true) \
  PDX_ENTRY(gclose, void, (), true) \
  PDX_ENTRY(setTimeStart, void, (double), false) \
  PDX_ENTRY(setTimeStep, void, (double), true) \
  PDX_ENTRY(setTimeEnd, void, (double), true) \
  PDX_ENTRY(setSizeClass, void, (double), true) \
  PDX_ENTRY(setHeightLayerWidth, void, (double), true) \
  PDX_ENTRY(setSimulationArea, void, (double), true) \
  PDX_ENTRY(setPatchSize, void, (double), true) \
  PDX_ENTRY(setStochasticity, void, (std::int32_t), false) \
  PDX_ENTRY(setRandomInit, void, (std::int32_t, std::int32_t), true) \
  PDX_ENTRY(setClimateModules, void, (std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t), true) \
  PDX_ENTRY(setRespirationQ10TemperatureBasis, void, (double), false) \
  PDX_ENTRY(setRespirationQ10TemperatureRef, void, (double), false) \
  PDX_ENTRY(setPrecipitation, void, (std::int32_t, double), true) \
  PDX_ENTRY(setIrradiance, void, (std::int32_t, double, double), true) \
  PDX_ENTRY(setTemperature, void, (std::int32_t, double), true) \
  PDX_ENTRY(setPotentialEvapoTranspiration, void, (std::int32_t, double), true) \
  PDX_ENTRY(setDisturbanceModuls, void, (std::int32_t, std::int32_t, std::int32_t), true) \
  PDX_ENTRY(setLogMinimum, void, (double), true) \
  PDX_ENTRY(setPWP, void, (double, std::int32_t), true) \
  PDX_ENTRY(setFC, void, (double, std::int32_t), true) \
  PDX_ENTRY(setWaterUseEfficiency, void, (std::int32_t, double), true) \
  PDX_ENTRY(setNitrogenUseEfficiency, void, (std::int32_t, double), true) \
  PDX_ENTRY(setCNShootPFT, void, (std::int32_t, double), true) \
  PDX_ENTRY(setSoilDepth, void, (double), true) \
  PDX_ENTRY(setSoilWater, void, (double, std::int32_t), true) \
  PDX_ENTRY(setSoilNitrogen, void, (double, std::int32_t), true) \
  PDX_ENTRY(setSeedInvestPerTree, void, (std::int32_t, double), true) \
  PDX_ENTRY(setSeedMort, void, (std::int32_t, double), true) \
  PDX_ENTRY(setReproduceMinSize, void, (std::int32_t, double), true) \
  PDX_ENTRY(setEstablishMinSize, void, (double), true) \
  PDX_ENTRY(setBasicMortality, void, (std::int32_t, double), true) \
  PDX_ENTRY(setMaxHeight, void, (std::int32_t, double), true) \
  PDX_ENTRY(setOverlappingFactor, void, (std::int32_t, double), true) \
  PDX_ENTRY(setAllocationRate, void, (std::int32_t, double), true) \
  PDX_ENTRY(setGerminationRate, void, (std::int32_t, double), true) \
  PDX_ENTRY(setEmergenceTime, void, (std::int32_t, double), true) \
  PDX_ENTRY(setHeightDiameterRelation, void, (std::int32_t, double, double), true) \
  PDX_ENTRY(setLAIDiameterRelation, void, (std::int32_t, double), true) \
  PDX_ENTRY(setFormFactorDiameterRelation, void, (std::int32_t, double), true) \
  PDX_ENTRY(setLeafLifeSpan, void, (std::int32_t, double), true) \
  PDX_ENTRY(setMaxPhotosynthesis, void, (std::int32_t, double), true) \
  PDX_ENTRY(setAlpha, void, (std::int32_t, double), true) \
  PDX_ENTRY(setGrowthRespiration, void, (double), true) \
  PDX_ENTRY(setMaintenanceRespiration, void, (double), true) \
  PDX_ENTRY(setLightExtinctionCoefficient, void, (std::int32_t, double), true) \
  PDX_ENTRY(setShootRootRelation, void, (std::int32_t, double, double), true) \
  PDX_ENTRY(setRootDepthShootRelation, void, (std::int32_t, double, double), true) \
  PDX_ENTRY(setRootLifeSpan, void, (std::int32_t, double), true) \
  PDX_ENTRY(setSpecificRootLength, void, (std::int32_t, double), true) \
  PDX_ENTRY(setLifeSpan, void, (std::int32_t, std::int32_t), true) \
  PDX_ENTRY(setNitrogenFixing, void, (std::int32_t, std::int32_t), true) \
  PDX_ENTRY(setSeedPoolNumber, void, (std::int32_t, double), true) \
  PDX_ENTRY(setLightTransmission, void, (double), true) \
  PDX_ENTRY(setSowDate, void, (std::int32_t, std::int32_t), true) \
  PDX_ENTRY(setNumberPFT, void, (std::int32_t), true) \
  PDX_ENTRY(getTimeStart, double, (), false) \
  PDX_ENTRY(getCurrentTime, double, (), true) \
  PDX_ENTRY(getSizeClass, double, (), false) \
  PDX_ENTRY(getRespirationQ10TemperatureBasis, double, (), false) \
  PDX_ENTRY(getRespirationQ10TemperatureRef, double, (), false) \
  PDX_ENTRY(getPWP, double, (std::int32_t), false) \
  PDX_ENTRY(getFC, double, (std::int32_t), false) \
  PDX_ENTRY(getSoilWater, double, (std::int32_t), false) \
  PDX_ENTRY(getSoilWaterUptake, double, (std::int32_t, std::int32_t), true) \
  PDX_ENTRY(getSoilNitrogen, double, (std::int32_t), false) \
  PDX_ENTRY(getSoilNitrogenUptake, double, (std::int32_t, std::int32_t), true) \
  PDX_ENTRY(getNumberPFT, std::int32_t, (), true) \
  PDX_ENTRY(getBiomass, double, (), true) \
  PDX_ENTRY(getBiomassPFT, double, (std::int32_t), true) \
  PDX_ENTRY(getBiomassGreen, double, (), false) \
  PDX_ENTRY(getBiomassGreenPFT, double, (std::int32_t), true) \
  PDX_ENTRY(getBiomassBrown, double, (), false) \
  PDX_ENTRY(getBiomassBrownPFT, double, (std::int32_t), false) \
  PDX_ENTRY(getSizeSum, double, (), false) \
  PDX_ENTRY(getSizeSumPFT, double, (std::int32_t), false) \
  PDX_ENTRY(getAverageCommunityHeight, double, (), true) \
  PDX_ENTRY(getMaxCommunityHeight, double, (), false) \
  PDX_ENTRY(getMaxCommunityHeightPFT, double, (std::int32_t), true) \
  PDX_ENTRY(getCover, double, (), true) \
  PDX_ENTRY(getCoverPFT, double, (std::int32_t), true) \
  PDX_ENTRY(getCoverGreenPFT, double, (std::int32_t), false) \
  PDX_ENTRY(getCoverGreen, double, (), false) \
  PDX_ENTRY(getNumberIndividuals, std::int32_t, (), false) \
  PDX_ENTRY(getNumberIndividualsPFT, std::int32_t, (std::int32_t), true) \
  PDX_ENTRY(getLAI, double, (), false) \
  PDX_ENTRY(getSpaceLimitationPFT, double, (std::int32_t), false) \
  PDX_ENTRY(getRootingDepth, double, (), true) \
  PDX_ENTRY(getRootingDepthPFT, double, (std::int32_t), true) \
  PDX_ENTRY(getIrradiancePFT, double, (std::int32_t), false) \
  PDX_ENTRY(getRWPFT, double, (std::int32_t), false) \
  PDX_ENTRY(getRNPFT, double, (std::int32_t), false) \
  PDX_ENTRY(getRSPFT, double, (std::int32_t), false) \
  PDX_ENTRY(getNShoot, double, (), true) \
  PDX_ENTRY(getMSW, double, (), false) \
  PDX_ENTRY(getC_AGLitter_Green, double, (), true) \
  PDX_ENTRY(getC_AGLitter_Woody, double, (), true) \
  PDX_ENTRY(getTreeRecord, double, (std::int32_t), false) \
  PDX_ENTRY(getNumberCohorts, std::int32_t, (), false) \
  PDX_ENTRY(getC_BGLitter, double, (std::int32_t), true) \
  PDX_ENTRY(getPB, double, (), false) \
  PDX_ENTRY(getVegetationRespiration, double, (), false) \
  PDX_ENTRY(getDeadwoodRespiration, double, (), false) \
  PDX_ENTRY(getNEE, double, (), false) \
  PDX_ENTRY(getNRoot, double, (), false)
// clang-format on
