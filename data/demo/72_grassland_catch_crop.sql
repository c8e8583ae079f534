-- Plots 2 and 3 of the demo data set, for the grassland, the catch crop with winter kill and the
-- transpiration-coefficient crop (plot 1 is unchanged):
--   plot 2 (key ___20): permanent grassland 2001-2010, cut three times a year and removed, grazed
--     in autumn by two herds and topped after grazing (the topping left on the field), with 190
--     kg N/ha of mineral fertiliser a year: 8-14 t DM/ha a year with four uses;
--   plot 3 (key ___30): spring barley, then in turn a phacelia catch crop over winter, silage maize
--     on the transpiration-coefficient model and winter wheat.
-- The parameter file of the transpiration-coefficient crop, sysdat/PLPTRAN.dbf, is written by
-- data/demo/gen_sysdat.py (its record 3 serves crop 3).
--
-- Values marked "demo value(s)" are plausible placeholders, not calibrated parameters.

-- Crops. 3: transpiration-coefficient crop (record 3 of PLPTRAN.dbf); 24: catch crop (gvoZFPRM
-- row 24; its dead biomass becomes GRD_IX 6 'green manure'); 91: permanent grassland (GVOGRAS row
-- 91; TRANSK is its transpiration coefficient until the first warm day, NBOK the share of its N
-- demand that the soil supplies). N_GEHALT of the grassland: kg N per dt of dry matter.
-- demo values (all agronomic columns)
INSERT INTO GVOPFLAN (ITEM_IX, NAME, ART, MODELL, TRANSK, STEIL, VEGDAU, NBOK, LNUB, LMNR, WTMAX, WWG,
                      DBHMAX, BHMAX, MATANF, TEMPANF, BGMAX, DBGMAX, CEWR, FEWR, N_GEHALT,
                      CZEP, ZETB, EWR_IX, GRD_IX, KOP_IX, SBA_ID, HI, DM_nat, source) VALUES
( 3, 'silage maize',        1, 'GORVO_T', 0.0, 3, 160, 1.0, 0.0, 0.25, 12,  8, 80, 250, 20, 15, 0.95, 70, 20, 0.15, 0.35, 0.02, 2.0,  1,  6, -99, NULL, 0.0, 0.33, 'demo values'),
(24, 'phacelia',            1, 'KELM_ZF', 0.0, 2, 100, 1.0, 0.0, 0.25,  6,  8, 40,  60, 10,  5, 0.90, 40, 10, 0.10, 3.0,  0.02, 2.0,  6,  6, -99, NULL, 0.0, 0.15, 'demo values'),
(91, 'permanent grassland', 5, 'GVODGRN', 1.1, 3, 365, 0.9, 0.0, 0.25,  8, 10, 30,  30,  0,  0, 0.95, 20, 30, 0.0,  2.5,  0.02, 2.0, 62, 61, -99, NULL, 0.0, 0.20, 'demo values');

-- Organic materials of the grassland: cut material left on the field and litter (also the
-- frost-killed and the ploughed sward). demo values (all numeric columns)
INSERT INTO GVOOPSPA (ITEM_IX, NAME, OD, K, ETA, CNR, CNR_ALT, TS_GEHALT, C_GEH_TS, MOR, source) VALUES
(61, 'grass cuttings', 0, 0.30, 0.20, 15, 15, 0.20, 0.42, 0.0, 'demo values'),
(62, 'grass litter',   0, 0.15, 0.25, 25, 25, 0.85, 0.42, 0.0, 'demo values');

-- Grassland parameters: the row of crop 91 and the row "Gras" for a field without crop number.
-- WTMAX dm, BHMAX cm, BGMAX cover fraction; CEWR kg N/ha of litter over VEGDAU days; TRANSK and
-- TK_MIN kg N/ha per mm transpiration before TS1 and after TS2 (temperature sums above 4 degC).
-- demo values (all numeric columns)
-- TRANSK 1.1 and TK_MIN 0.6 (kg N/ha per mm, 0.6 and 0.3 before): a cut meadow on loess yields
-- 8-14 t DM/ha a year with 3-5 uses and takes off about what it gets, so that mineral N does not
-- build up. With 0.6/0.3 the sward took up 190-210 kg N/ha, of which cuts took 110-140 and the
-- rest built up as mineral N (120 to 780 kg N/ha in ten years). The same TRANSK in GVOPFLAN.
INSERT INTO GVOGRAS (ITEM_IX, NAME, WTMAX, BHMAX, BGMAX, CEWR, VEGDAU, GRD_IX, EWR_IX, TRANSK, TK_MIN, TS1, TS2) VALUES
(91, 'permanent grassland', 8, 30, 0.95, 30, 365, 61, 62, 1.1, 0.6, 200, 900),
(90, 'Gras',                8, 30, 0.95, 30, 365, 61, 62, 1.1, 0.6, 200, 900);

-- Livestock kinds: the excreta are the organic fertiliser OD_ID (an OD = 1 manure kind);
-- C_INP kg C/ha and N_UPT kg N/ha per animal and day. demo values (all numeric columns)
INSERT INTO GVOLIVES (ITEM_IX, NAME, OD_ID, C_INP, N_UPT) VALUES
(1, 'Kuh',  10, 3.0, 0.30),
(2, 'Rind', 10, 1.0, 0.10);

-- Catch-crop parameters of crop 24. Biomass in dt/ha dry matter: the limit is the sowing's N
-- quantity / N_GEHALT_T (kg N per dt); K_STR dt/ha per MJ/m2 of radiation, K_TOT dt/ha per degC
-- below T_MIN; SNOW_KRIT mm of snow water. demo values (all numeric columns)
INSERT INTO gvoZFPRM (ITEM_IX, VARIANTE, K_STR, K_TOT, T_MIN, T_KIL, SNOW_KRIT, T_KIL_SNOW, N_GEHALT_T) VALUES
(24, '*', 0.12, 0.1, -2.0, -6.0, 10, -3.0, 3.0);

-- The two plots, on the site of plot 1.
INSERT INTO gvo_fxdat (fname, SNR, UTLG, SBEZ, STANDORT, WETTER, IMMISSION, LTEM, NIED, CREP, NLEVEL,
                       NFK0, GEOBREITE, STARTDAT, STOPDAT, WMZ, STATUSANF, STATUSEND, SIMSTAND) VALUES
('DEMO_', 2, 0, 'demo grassland', 'LOESS1', 'DEM', 20, 9.0, 615, 12, 2, 80, 51.5, '2001-01-01', '2010-12-31', 35, -1, -1, NULL),
('DEMO_', 3, 0, 'demo catch crop and maize', 'LOESS1', 'DEM', 20, 9.0, 615, 9, 2, 80, 51.5, '2001-01-01', '2010-12-31', 35, -1, -1, NULL);

-- Management of plots 2 and 3 in date order. Dates and amounts are demo values. Cuts (MACODE 6)
-- name the crop in WERT1 and leave the material on the field when WERT2 is below 0; grazing
-- (MACODE 10 start, 11 end) names the livestock kind in WERT1 and the animals in ORIGWERT.
INSERT INTO gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN, SPEC) VALUES
('DEMO_', 2, 0, '2001-03-20', 1, 91, 200, 200, 'N', NULL),     -- sowing permanent grassland; WERT2 = yearly N amount of the automatic fertilisation
('DEMO_', 2, 0, '2001-03-25', 4, 1, 50, 80, 'N', NULL),        -- calcium ammonium nitrate, 80 kg N/ha
('DEMO_', 2, 0, '2001-05-15', 6, 91, 1, NULL, 'N', NULL),      -- first cut, removed (WERT2 >= 0)
('DEMO_', 2, 0, '2001-05-20', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 2, 0, '2001-06-30', 6, 91, 1, NULL, 'N', NULL),      -- second cut, removed
('DEMO_', 2, 0, '2001-07-05', 4, 1, 50, 50, 'N', NULL),        -- calcium ammonium nitrate, 50 kg N/ha
('DEMO_', 2, 0, '2001-08-20', 6, 91, 1, NULL, 'N', NULL),      -- third cut, removed
('DEMO_', 2, 0, '2001-09-10', 10, 1, 0, 1, 'N', NULL),         -- grazing start: 1 Kuh (ORIGWERT = animals)
('DEMO_', 2, 0, '2001-09-20', 10, 2, 0, 2, 'N', NULL),         -- grazing start: 2 Rind
('DEMO_', 2, 0, '2001-10-15', 11, 1, 0, 1, 'N', NULL),         -- grazing end: 1 Kuh
('DEMO_', 2, 0, '2001-10-31', 11, 2, 0, 2, 'N', NULL),         -- grazing end: 2 Rind
('DEMO_', 2, 0, '2001-11-05', 6, 91, -1, NULL, 'N', NULL),     -- topping after grazing, left on the field (WERT2 < 0)
('DEMO_', 2, 0, '2002-03-25', 4, 1, 50, 80, 'N', NULL),        -- calcium ammonium nitrate, 80 kg N/ha
('DEMO_', 2, 0, '2002-05-15', 6, 91, 1, NULL, 'N', NULL),      -- first cut, removed (WERT2 >= 0)
('DEMO_', 2, 0, '2002-05-20', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 2, 0, '2002-06-30', 6, 91, 1, NULL, 'N', NULL),      -- second cut, removed
('DEMO_', 2, 0, '2002-07-05', 4, 1, 50, 50, 'N', NULL),        -- calcium ammonium nitrate, 50 kg N/ha
('DEMO_', 2, 0, '2002-08-20', 6, 91, 1, NULL, 'N', NULL),      -- third cut, removed
('DEMO_', 2, 0, '2002-09-10', 10, 1, 0, 1, 'N', NULL),         -- grazing start: 1 Kuh (ORIGWERT = animals)
('DEMO_', 2, 0, '2002-09-20', 10, 2, 0, 2, 'N', NULL),         -- grazing start: 2 Rind
('DEMO_', 2, 0, '2002-10-15', 11, 1, 0, 1, 'N', NULL),         -- grazing end: 1 Kuh
('DEMO_', 2, 0, '2002-10-31', 11, 2, 0, 2, 'N', NULL),         -- grazing end: 2 Rind
('DEMO_', 2, 0, '2002-11-05', 6, 91, -1, NULL, 'N', NULL),     -- topping after grazing, left on the field (WERT2 < 0)
('DEMO_', 2, 0, '2003-03-25', 4, 1, 50, 80, 'N', NULL),        -- calcium ammonium nitrate, 80 kg N/ha
('DEMO_', 2, 0, '2003-05-15', 6, 91, 1, NULL, 'N', NULL),      -- first cut, removed (WERT2 >= 0)
('DEMO_', 2, 0, '2003-05-20', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 2, 0, '2003-06-30', 6, 91, 1, NULL, 'N', NULL),      -- second cut, removed
('DEMO_', 2, 0, '2003-07-05', 4, 1, 50, 50, 'N', NULL),        -- calcium ammonium nitrate, 50 kg N/ha
('DEMO_', 2, 0, '2003-08-20', 6, 91, 1, NULL, 'N', NULL),      -- third cut, removed
('DEMO_', 2, 0, '2003-09-10', 10, 1, 0, 1, 'N', NULL),         -- grazing start: 1 Kuh (ORIGWERT = animals)
('DEMO_', 2, 0, '2003-09-20', 10, 2, 0, 2, 'N', NULL),         -- grazing start: 2 Rind
('DEMO_', 2, 0, '2003-10-15', 11, 1, 0, 1, 'N', NULL),         -- grazing end: 1 Kuh
('DEMO_', 2, 0, '2003-10-31', 11, 2, 0, 2, 'N', NULL),         -- grazing end: 2 Rind
('DEMO_', 2, 0, '2003-11-05', 6, 91, -1, NULL, 'N', NULL),     -- topping after grazing, left on the field (WERT2 < 0)
('DEMO_', 2, 0, '2004-03-25', 4, 1, 50, 80, 'N', NULL),        -- calcium ammonium nitrate, 80 kg N/ha
('DEMO_', 2, 0, '2004-05-15', 6, 91, 1, NULL, 'N', NULL),      -- first cut, removed (WERT2 >= 0)
('DEMO_', 2, 0, '2004-05-20', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 2, 0, '2004-06-30', 6, 91, 1, NULL, 'N', NULL),      -- second cut, removed
('DEMO_', 2, 0, '2004-07-05', 4, 1, 50, 50, 'N', NULL),        -- calcium ammonium nitrate, 50 kg N/ha
('DEMO_', 2, 0, '2004-08-20', 6, 91, 1, NULL, 'N', NULL),      -- third cut, removed
('DEMO_', 2, 0, '2004-09-10', 10, 1, 0, 1, 'N', NULL),         -- grazing start: 1 Kuh (ORIGWERT = animals)
('DEMO_', 2, 0, '2004-09-20', 10, 2, 0, 2, 'N', NULL),         -- grazing start: 2 Rind
('DEMO_', 2, 0, '2004-10-15', 11, 1, 0, 1, 'N', NULL),         -- grazing end: 1 Kuh
('DEMO_', 2, 0, '2004-10-31', 11, 2, 0, 2, 'N', NULL),         -- grazing end: 2 Rind
('DEMO_', 2, 0, '2004-11-05', 6, 91, -1, NULL, 'N', NULL),     -- topping after grazing, left on the field (WERT2 < 0)
('DEMO_', 2, 0, '2005-03-25', 4, 1, 50, 80, 'N', NULL),        -- calcium ammonium nitrate, 80 kg N/ha
('DEMO_', 2, 0, '2005-05-15', 6, 91, 1, NULL, 'N', NULL),      -- first cut, removed (WERT2 >= 0)
('DEMO_', 2, 0, '2005-05-20', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 2, 0, '2005-06-30', 6, 91, 1, NULL, 'N', NULL),      -- second cut, removed
('DEMO_', 2, 0, '2005-07-05', 4, 1, 50, 50, 'N', NULL),        -- calcium ammonium nitrate, 50 kg N/ha
('DEMO_', 2, 0, '2005-08-20', 6, 91, 1, NULL, 'N', NULL),      -- third cut, removed
('DEMO_', 2, 0, '2005-09-10', 10, 1, 0, 1, 'N', NULL),         -- grazing start: 1 Kuh (ORIGWERT = animals)
('DEMO_', 2, 0, '2005-09-20', 10, 2, 0, 2, 'N', NULL),         -- grazing start: 2 Rind
('DEMO_', 2, 0, '2005-10-15', 11, 1, 0, 1, 'N', NULL),         -- grazing end: 1 Kuh
('DEMO_', 2, 0, '2005-10-31', 11, 2, 0, 2, 'N', NULL),         -- grazing end: 2 Rind
('DEMO_', 2, 0, '2005-11-05', 6, 91, -1, NULL, 'N', NULL),     -- topping after grazing, left on the field (WERT2 < 0)
('DEMO_', 2, 0, '2006-03-25', 4, 1, 50, 80, 'N', NULL),        -- calcium ammonium nitrate, 80 kg N/ha
('DEMO_', 2, 0, '2006-05-15', 6, 91, 1, NULL, 'N', NULL),      -- first cut, removed (WERT2 >= 0)
('DEMO_', 2, 0, '2006-05-20', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 2, 0, '2006-06-30', 6, 91, 1, NULL, 'N', NULL),      -- second cut, removed
('DEMO_', 2, 0, '2006-07-05', 4, 1, 50, 50, 'N', NULL),        -- calcium ammonium nitrate, 50 kg N/ha
('DEMO_', 2, 0, '2006-08-20', 6, 91, 1, NULL, 'N', NULL),      -- third cut, removed
('DEMO_', 2, 0, '2006-09-10', 10, 1, 0, 1, 'N', NULL),         -- grazing start: 1 Kuh (ORIGWERT = animals)
('DEMO_', 2, 0, '2006-09-20', 10, 2, 0, 2, 'N', NULL),         -- grazing start: 2 Rind
('DEMO_', 2, 0, '2006-10-15', 11, 1, 0, 1, 'N', NULL),         -- grazing end: 1 Kuh
('DEMO_', 2, 0, '2006-10-31', 11, 2, 0, 2, 'N', NULL),         -- grazing end: 2 Rind
('DEMO_', 2, 0, '2006-11-05', 6, 91, -1, NULL, 'N', NULL),     -- topping after grazing, left on the field (WERT2 < 0)
('DEMO_', 2, 0, '2007-03-25', 4, 1, 50, 80, 'N', NULL),        -- calcium ammonium nitrate, 80 kg N/ha
('DEMO_', 2, 0, '2007-05-15', 6, 91, 1, NULL, 'N', NULL),      -- first cut, removed (WERT2 >= 0)
('DEMO_', 2, 0, '2007-05-20', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 2, 0, '2007-06-30', 6, 91, 1, NULL, 'N', NULL),      -- second cut, removed
('DEMO_', 2, 0, '2007-07-05', 4, 1, 50, 50, 'N', NULL),        -- calcium ammonium nitrate, 50 kg N/ha
('DEMO_', 2, 0, '2007-08-20', 6, 91, 1, NULL, 'N', NULL),      -- third cut, removed
('DEMO_', 2, 0, '2007-09-10', 10, 1, 0, 1, 'N', NULL),         -- grazing start: 1 Kuh (ORIGWERT = animals)
('DEMO_', 2, 0, '2007-09-20', 10, 2, 0, 2, 'N', NULL),         -- grazing start: 2 Rind
('DEMO_', 2, 0, '2007-10-15', 11, 1, 0, 1, 'N', NULL),         -- grazing end: 1 Kuh
('DEMO_', 2, 0, '2007-10-31', 11, 2, 0, 2, 'N', NULL),         -- grazing end: 2 Rind
('DEMO_', 2, 0, '2007-11-05', 6, 91, -1, NULL, 'N', NULL),     -- topping after grazing, left on the field (WERT2 < 0)
('DEMO_', 2, 0, '2008-03-25', 4, 1, 50, 80, 'N', NULL),        -- calcium ammonium nitrate, 80 kg N/ha
('DEMO_', 2, 0, '2008-05-15', 6, 91, 1, NULL, 'N', NULL),      -- first cut, removed (WERT2 >= 0)
('DEMO_', 2, 0, '2008-05-20', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 2, 0, '2008-06-30', 6, 91, 1, NULL, 'N', NULL),      -- second cut, removed
('DEMO_', 2, 0, '2008-07-05', 4, 1, 50, 50, 'N', NULL),        -- calcium ammonium nitrate, 50 kg N/ha
('DEMO_', 2, 0, '2008-08-20', 6, 91, 1, NULL, 'N', NULL),      -- third cut, removed
('DEMO_', 2, 0, '2008-09-10', 10, 1, 0, 1, 'N', NULL),         -- grazing start: 1 Kuh (ORIGWERT = animals)
('DEMO_', 2, 0, '2008-09-20', 10, 2, 0, 2, 'N', NULL),         -- grazing start: 2 Rind
('DEMO_', 2, 0, '2008-10-15', 11, 1, 0, 1, 'N', NULL),         -- grazing end: 1 Kuh
('DEMO_', 2, 0, '2008-10-31', 11, 2, 0, 2, 'N', NULL),         -- grazing end: 2 Rind
('DEMO_', 2, 0, '2008-11-05', 6, 91, -1, NULL, 'N', NULL),     -- topping after grazing, left on the field (WERT2 < 0)
('DEMO_', 2, 0, '2009-03-25', 4, 1, 50, 80, 'N', NULL),        -- calcium ammonium nitrate, 80 kg N/ha
('DEMO_', 2, 0, '2009-05-15', 6, 91, 1, NULL, 'N', NULL),      -- first cut, removed (WERT2 >= 0)
('DEMO_', 2, 0, '2009-05-20', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 2, 0, '2009-06-30', 6, 91, 1, NULL, 'N', NULL),      -- second cut, removed
('DEMO_', 2, 0, '2009-07-05', 4, 1, 50, 50, 'N', NULL),        -- calcium ammonium nitrate, 50 kg N/ha
('DEMO_', 2, 0, '2009-08-20', 6, 91, 1, NULL, 'N', NULL),      -- third cut, removed
('DEMO_', 2, 0, '2009-09-10', 10, 1, 0, 1, 'N', NULL),         -- grazing start: 1 Kuh (ORIGWERT = animals)
('DEMO_', 2, 0, '2009-09-20', 10, 2, 0, 2, 'N', NULL),         -- grazing start: 2 Rind
('DEMO_', 2, 0, '2009-10-15', 11, 1, 0, 1, 'N', NULL),         -- grazing end: 1 Kuh
('DEMO_', 2, 0, '2009-10-31', 11, 2, 0, 2, 'N', NULL),         -- grazing end: 2 Rind
('DEMO_', 2, 0, '2009-11-05', 6, 91, -1, NULL, 'N', NULL),     -- topping after grazing, left on the field (WERT2 < 0)
('DEMO_', 2, 0, '2010-03-25', 4, 1, 50, 80, 'N', NULL),        -- calcium ammonium nitrate, 80 kg N/ha
('DEMO_', 2, 0, '2010-05-15', 6, 91, 1, NULL, 'N', NULL),      -- first cut, removed (WERT2 >= 0)
('DEMO_', 2, 0, '2010-05-20', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 2, 0, '2010-06-30', 6, 91, 1, NULL, 'N', NULL),      -- second cut, removed
('DEMO_', 2, 0, '2010-07-05', 4, 1, 50, 50, 'N', NULL),        -- calcium ammonium nitrate, 50 kg N/ha
('DEMO_', 2, 0, '2010-08-20', 6, 91, 1, NULL, 'N', NULL),      -- third cut, removed
('DEMO_', 2, 0, '2010-09-10', 10, 1, 0, 1, 'N', NULL),         -- grazing start: 1 Kuh (ORIGWERT = animals)
('DEMO_', 2, 0, '2010-09-20', 10, 2, 0, 2, 'N', NULL),         -- grazing start: 2 Rind
('DEMO_', 2, 0, '2010-10-15', 11, 1, 0, 1, 'N', NULL),         -- grazing end: 1 Kuh
('DEMO_', 2, 0, '2010-10-31', 11, 2, 0, 2, 'N', NULL),         -- grazing end: 2 Rind
('DEMO_', 2, 0, '2010-11-05', 6, 91, -1, NULL, 'N', NULL),     -- topping after grazing, left on the field (WERT2 < 0)
('DEMO_', 3, 0, '2001-03-20', 5, 2, 1, 10, 'N', NULL),         -- cultivator, 10 cm; WERT2 = dm
('DEMO_', 3, 0, '2001-03-22', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 3, 0, '2001-03-25', 1, 4, 96, 60, 'N', NULL),        -- sowing spring barley, 60 dt/ha expected; WERT2 = expected N in the main product
('DEMO_', 3, 0, '2001-07-25', 2, 4, 99, 62, 'N', NULL),        -- harvest spring barley, 62 dt/ha, by-products removed
('DEMO_', 3, 0, '2001-08-05', 5, 2, 1, 10, 'N', NULL),         -- cultivator, 10 cm; WERT2 = dm
('DEMO_', 3, 0, '2001-08-10', 1, 24, 80, 25, 'N', NULL),       -- sowing phacelia catch crop; WERT2 = its N quantity, which sets the biomass limit
('DEMO_', 3, 0, '2001-08-12', 4, 1, 50, 30, 'N', NULL),        -- calcium ammonium nitrate, 30 kg N/ha, for the catch crop
('DEMO_', 3, 0, '2002-03-20', 0, 1, 3, 30, 'N', NULL),         -- end the catch crop with the mouldboard plough, 30 cm
('DEMO_', 3, 0, '2002-04-15', 4, 1, 50, 100, 'N', NULL),       -- calcium ammonium nitrate, 100 kg N/ha
('DEMO_', 3, 0, '2002-04-25', 1, 3, 150, 450, 'N', NULL),      -- sowing silage maize (transpiration-coefficient crop), 450 dt/ha expected; WERT2 = expected N
('DEMO_', 3, 0, '2002-09-25', 2, 3, 160, 480, 'N', NULL),      -- harvest silage maize, 480 dt/ha, by-products removed
('DEMO_', 3, 0, '2002-10-01', 5, 1, 3, 30, 'N', NULL),         -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 3, 0, '2002-10-10', 1, 12, 160, 80, 'N', NULL),      -- sowing winter wheat, 80 dt/ha expected; WERT2 = expected N in the main product
('DEMO_', 3, 0, '2003-03-15', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 3, 0, '2003-04-20', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 3, 0, '2003-05-25', 4, 1, 50, 40, 'N', NULL),        -- calcium ammonium nitrate, 40 kg N/ha
('DEMO_', 3, 0, '2003-08-02', 2, 12, 164, 82, 'N', NULL),      -- harvest winter wheat, 82 dt/ha, by-products removed
('DEMO_', 3, 0, '2003-08-05', 5, 2, 1, 10, 'N', NULL),         -- cultivator, 10 cm; WERT2 = dm
('DEMO_', 3, 0, '2003-08-10', 1, 24, 80, 25, 'N', NULL),       -- sowing phacelia catch crop; WERT2 = its N quantity, which sets the biomass limit
('DEMO_', 3, 0, '2003-08-12', 4, 1, 50, 30, 'N', NULL),        -- calcium ammonium nitrate, 30 kg N/ha, for the catch crop
('DEMO_', 3, 0, '2004-03-20', 0, 1, 3, 30, 'N', NULL),         -- end the catch crop with the mouldboard plough, 30 cm
('DEMO_', 3, 0, '2004-04-15', 4, 1, 50, 100, 'N', NULL),       -- calcium ammonium nitrate, 100 kg N/ha
('DEMO_', 3, 0, '2004-04-25', 1, 3, 150, 450, 'N', NULL),      -- sowing silage maize (transpiration-coefficient crop), 450 dt/ha expected; WERT2 = expected N
('DEMO_', 3, 0, '2004-09-25', 2, 3, 160, 480, 'N', NULL),      -- harvest silage maize, 480 dt/ha, by-products removed
('DEMO_', 3, 0, '2004-10-01', 5, 1, 3, 30, 'N', NULL),         -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 3, 0, '2004-10-10', 1, 12, 160, 80, 'N', NULL),      -- sowing winter wheat, 80 dt/ha expected; WERT2 = expected N in the main product
('DEMO_', 3, 0, '2005-03-15', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 3, 0, '2005-04-20', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 3, 0, '2005-05-25', 4, 1, 50, 40, 'N', NULL),        -- calcium ammonium nitrate, 40 kg N/ha
('DEMO_', 3, 0, '2005-08-02', 2, 12, 164, 82, 'N', NULL),      -- harvest winter wheat, 82 dt/ha, by-products removed
('DEMO_', 3, 0, '2005-08-05', 5, 2, 1, 10, 'N', NULL),         -- cultivator, 10 cm; WERT2 = dm
('DEMO_', 3, 0, '2005-08-10', 1, 24, 80, 25, 'N', NULL),       -- sowing phacelia catch crop; WERT2 = its N quantity, which sets the biomass limit
('DEMO_', 3, 0, '2005-08-12', 4, 1, 50, 30, 'N', NULL),        -- calcium ammonium nitrate, 30 kg N/ha, for the catch crop
('DEMO_', 3, 0, '2006-03-20', 0, 1, 3, 30, 'N', NULL),         -- end the catch crop with the mouldboard plough, 30 cm
('DEMO_', 3, 0, '2006-04-15', 4, 1, 50, 100, 'N', NULL),       -- calcium ammonium nitrate, 100 kg N/ha
('DEMO_', 3, 0, '2006-04-25', 1, 3, 150, 450, 'N', NULL),      -- sowing silage maize (transpiration-coefficient crop), 450 dt/ha expected; WERT2 = expected N
('DEMO_', 3, 0, '2006-09-25', 2, 3, 160, 480, 'N', NULL),      -- harvest silage maize, 480 dt/ha, by-products removed
('DEMO_', 3, 0, '2006-10-01', 5, 1, 3, 30, 'N', NULL),         -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 3, 0, '2006-10-10', 1, 12, 160, 80, 'N', NULL),      -- sowing winter wheat, 80 dt/ha expected; WERT2 = expected N in the main product
('DEMO_', 3, 0, '2007-03-15', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 3, 0, '2007-04-20', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 3, 0, '2007-05-25', 4, 1, 50, 40, 'N', NULL),        -- calcium ammonium nitrate, 40 kg N/ha
('DEMO_', 3, 0, '2007-08-02', 2, 12, 164, 82, 'N', NULL),      -- harvest winter wheat, 82 dt/ha, by-products removed
('DEMO_', 3, 0, '2007-08-05', 5, 2, 1, 10, 'N', NULL),         -- cultivator, 10 cm; WERT2 = dm
('DEMO_', 3, 0, '2007-08-10', 1, 24, 80, 25, 'N', NULL),       -- sowing phacelia catch crop; WERT2 = its N quantity, which sets the biomass limit
('DEMO_', 3, 0, '2007-08-12', 4, 1, 50, 30, 'N', NULL),        -- calcium ammonium nitrate, 30 kg N/ha, for the catch crop
('DEMO_', 3, 0, '2008-03-20', 0, 1, 3, 30, 'N', NULL),         -- end the catch crop with the mouldboard plough, 30 cm
('DEMO_', 3, 0, '2008-04-15', 4, 1, 50, 100, 'N', NULL),       -- calcium ammonium nitrate, 100 kg N/ha
('DEMO_', 3, 0, '2008-04-25', 1, 3, 150, 450, 'N', NULL),      -- sowing silage maize (transpiration-coefficient crop), 450 dt/ha expected; WERT2 = expected N
('DEMO_', 3, 0, '2008-09-25', 2, 3, 160, 480, 'N', NULL),      -- harvest silage maize, 480 dt/ha, by-products removed
('DEMO_', 3, 0, '2008-10-01', 5, 1, 3, 30, 'N', NULL),         -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 3, 0, '2008-10-10', 1, 12, 160, 80, 'N', NULL),      -- sowing winter wheat, 80 dt/ha expected; WERT2 = expected N in the main product
('DEMO_', 3, 0, '2009-03-15', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 3, 0, '2009-04-20', 4, 1, 50, 60, 'N', NULL),        -- calcium ammonium nitrate, 60 kg N/ha
('DEMO_', 3, 0, '2009-05-25', 4, 1, 50, 40, 'N', NULL),        -- calcium ammonium nitrate, 40 kg N/ha
('DEMO_', 3, 0, '2009-08-02', 2, 12, 164, 82, 'N', NULL),      -- harvest winter wheat, 82 dt/ha, by-products removed
('DEMO_', 3, 0, '2009-08-05', 5, 2, 1, 10, 'N', NULL),         -- cultivator, 10 cm; WERT2 = dm
('DEMO_', 3, 0, '2009-08-10', 1, 24, 80, 25, 'N', NULL),       -- sowing phacelia catch crop; WERT2 = its N quantity, which sets the biomass limit
('DEMO_', 3, 0, '2009-08-12', 4, 1, 50, 30, 'N', NULL),        -- calcium ammonium nitrate, 30 kg N/ha, for the catch crop
('DEMO_', 3, 0, '2010-03-20', 0, 1, 3, 30, 'N', NULL),         -- end the catch crop with the mouldboard plough, 30 cm
('DEMO_', 3, 0, '2010-04-15', 4, 1, 50, 100, 'N', NULL),       -- calcium ammonium nitrate, 100 kg N/ha
('DEMO_', 3, 0, '2010-04-25', 1, 3, 150, 450, 'N', NULL),      -- sowing silage maize (transpiration-coefficient crop), 450 dt/ha expected; WERT2 = expected N
('DEMO_', 3, 0, '2010-09-25', 2, 3, 160, 480, 'N', NULL),      -- harvest silage maize, 480 dt/ha, by-products removed
('DEMO_', 3, 0, '2010-10-01', 5, 1, 3, 30, 'N', NULL),         -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 3, 0, '2010-10-10', 1, 12, 160, 80, 'N', NULL);      -- sowing winter wheat, 80 dt/ha expected; WERT2 = expected N in the main product
