-- A REDODEZ plot: data set DEMO_, field 4, part 0 (plot key ___40) on LOESS1 with station DEM.
-- A spring cereal (crop kind 1) in 2001, an autumn-sown winter cereal (crop kind 2) in 2001/02
-- and the spring cereal again in 2003, all of the model ZOVIROR. Their DC thresholds ask for
-- automatic fertilisation when a run has AF= on its line; the amounts come from the sbacrop
-- rules below, with the credit of the plot's own manure (sbamanure).
-- Values not fixed by the system are plausible placeholders: "demo value(s)".

-- Crops: the GVOPFLAN rows give the kind, the season length VEGDAU (read by the N demand of the
-- model), residues and the automatic-fertilisation rule SBA_ID; growth comes from GVOSIWAP.
-- demo values (all numeric columns)
INSERT INTO GVOPFLAN (ITEM_IX, NAME, ART, MODELL, STEIL, VEGDAU, NBOK, LNUB, LMNR, WTMAX, WWG,
                      DBHMAX, BHMAX, MATANF, TEMPANF, BGMAX, DBGMAX, CEWR, FEWR, N_GEHALT,
                      CZEP, ZETB, EWR_IX, GRD_IX, KOP_IX, SBA_ID, HI, DM_nat, source) VALUES
(73, 'REDODEZ spring cereal', 1, 'ZOVIROR', 3, 130, 1.0, 0.0, 0.25, 10, 8, 70, 80, 25, 10, 0.95, 55, 15, 0.30, 1.6, 0.02, 2.0, 1, 1, 3, 73, 0.0, 0.86, 'demo values'),
(74, 'REDODEZ winter cereal', 2, 'ZOVIROR', 4, 150, 1.0, 0.0, 0.25, 12, 8, 70, 90, 25, 10, 0.95, 60, 20, 0.35, 2.0, 0.02, 2.0, 1, 1, 3, 74, 0.0, 0.86, 'demo values');

-- Growth parameters, one row per crop with the crop's ITEM_IX. Photothermal sums (RIPING,
-- ROOTING) in degree-hours above BTEMP1; DC1..DC4 on the DC scale, 0 ends the list.
-- NCT0 1.0 (kg N/ha per day; 0.5 before) is the daily step of the crop's N target: a cereal on
-- loess takes up 100-150 kg N/ha, and a crop that falls behind its target is N-limited, so that
-- the fertiliser requests (AF=1) show in its growth. With 0.5 the target stayed below what the
-- soil gave unfertilised, and dry matter was the same with and without the requests.
-- Target: spring grain 4-7 t DM/ha where the model's rules allow it; a water-stressed day after
-- stage 6.2 quarters the grain's share of growth for the rest of the season (2003).
-- demo values (all numeric columns)
INSERT INTO GVOSIWAP (ITEM_IX, NAME, LEGUM, enable_autofert, DC1, DC2, DC3, DC4, WSTRESS, wfak,
                      AREAWTD, AREAWT, AREAWT1, AREAWT2, RIPING, ROOTING, PHOTSR, EXCOEF, WTMAX, BHMAX,
                      NSAAT, NCT0, NCNF, T_0, T_1, T_2, T_3, BTEMP1, OF_30, OF_60, OF_90, PHASE1, PHASE2,
                      MAX_AUFG, MAXLAI, WRLAI, FW, FBL1, FBL2, FBL3, FBL4, FBL5, FSO1, FSO2, FSO3, FSO4, FSO5,
                      step1, step2, step3, step4, step5) VALUES
(73, 'spring cereal', 0, 1, 21, 32, 0, 0, 1.0, 1.0,
 1, 0.003, 0.003, 0.003, 1700, 9000, 14, 0.6, 10, 80,
 3, 1.0, 3, 0, 12, 24, 35, 3, 1.0, 1.0, 1.0, 2, 6,
 25, 6, 0.02, 0.2, 0.55, 0.5, 0.3, 0.1, 0.0, 0.0, 0.0, 0.1, 0.55, 0.7,
 0.85, 2, 4, 6, 8),
(74, 'winter cereal', 0, 1, 25, 37, 49, 0, 1.0, 1.0,
 1, 0.003, 0.003, 0.003, 2400, 12000, 14, 0.6, 12, 90,
 3, 1.0, 3, 0, 10, 22, 32, 0, 1.0, 1.0, 1.0, 2, 6,
 30, 6, 0.02, 0.2, 0.55, 0.5, 0.3, 0.1, 0.0, 0.0, 0.0, 0.1, 0.55, 0.7,
 0.85, 2, 4, 6, 8);

-- Automatic fertilisation rules of the two crops (kg N/ha; yields in dt/ha; depth in cm).
-- demo values (all numeric columns)
INSERT INTO sbacrop (sba_crop_id, N2, N3_m, N3_l, N3_h, yield_low, yield_high, N_decrease, N_increase,
                     nominal_N, sample_depth, N_p_crop_bp_rem, N_p_crop_bp_left, min_N_top, max_N1) VALUES
(73, 40, 30, 20, 40, 50, 70, 10, 10, 140, 60, 0, 10, 40, 80),
(74, 50, 40, 30, 50, 70, 90, 20, 20, 190, 90, 0, 10, 50, 80);

-- The plot's manure, with the share of its N the rules credit (T1/T2: days of the rule year
-- that starts on day 150; mdae in per cent). demo values
INSERT INTO GVOOPSPA (ITEM_IX, NAME, OD, K, ETA, CNR, CNR_ALT, TS_GEHALT, C_GEH_TS, MOR, sba_id, source) VALUES
(73, 'cattle manure (plot 4)', 1, 0.08, 0.35, 12, 18, 0.25, 0.40, 0.25, 73, 'demo values');
INSERT INTO sbamanure (sba_crop_id, sba_om_id, T1, T2, mdae_T1, mdae_T2) VALUES
(73, 73, 300, 500, 30, 10),
(74, 73, 300, 500, 20, 10);

-- The plot: like plot 1, on LOESS1 with station DEM.
INSERT INTO gvo_fxdat (fname, SNR, UTLG, SBEZ, STANDORT, WETTER, IMMISSION, LTEM, NIED, CREP, NLEVEL,
                       NFK0, GEOBREITE, STARTDAT, STOPDAT, WMZ, STATUSANF, STATUSEND, SIMSTAND) VALUES
('DEMO_', 4, 0, 'REDODEZ plot', 'LOESS1', 'DEM',
 20,     -- IMMISSION, kg N/ha/yr; demo value
 9.0,    -- LTEM, degC
 615,    -- NIED, mm/yr
 9,      -- CREP, dt/ha C reproduction; demo value
 2,      -- NLEVEL; demo value
 80,     -- NFK0, % of usable field capacity at the start; demo value
 51.5,   -- GEOBREITE, deg N
 '2001-01-01', '2003-12-31',
 35,     -- WMZ; demo value
 -1, -1, NULL);

-- Management, in date order. WERT2 as on plot 1: expected N in the main product (N_GEHALT x
-- yield) for sowing and harvest, kg C/ha for the manure, % NH4 for the mineral fertiliser and the
-- depth in dm for tillage. Dates, amounts and yields are demo values.
INSERT INTO gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN, SPEC) VALUES
('DEMO_', 4, 0, '2001-03-10', 3, 73, 2000, 200, 'N', NULL),  -- cattle manure, 200 dt/ha fresh; WERT2 = kg C/ha
('DEMO_', 4, 0, '2001-03-15', 5, 1, 3, 30, 'N', NULL),       -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 4, 0, '2001-03-28', 1, 73, 96, 60, 'N', NULL),     -- sowing spring cereal, 60 dt/ha expected
('DEMO_', 4, 0, '2001-08-06', 9, 73, 99, 62, 'N', NULL),     -- harvest spring cereal, 62 dt/ha, by-products left
('DEMO_', 4, 0, '2001-08-20', 5, 1, 3, 30, 'N', NULL),       -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 4, 0, '2001-10-15', 1, 74, 160, 80, 'N', NULL),    -- sowing winter cereal, 80 dt/ha expected
('DEMO_', 4, 0, '2002-03-20', 4, 1, 50, 40, 'N', NULL),      -- calcium ammonium nitrate, 40 kg N/ha; WERT2 = % NH4
('DEMO_', 4, 0, '2002-08-02', 2, 74, 164, 82, 'N', NULL),    -- harvest winter cereal, 82 dt/ha, by-products removed
('DEMO_', 4, 0, '2002-08-12', 5, 2, 1, 10, 'N', NULL),       -- cultivator, 10 cm; WERT2 = dm
('DEMO_', 4, 0, '2003-03-10', 5, 1, 3, 30, 'N', NULL),       -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 4, 0, '2003-03-28', 1, 73, 96, 60, 'N', NULL),     -- sowing spring cereal, 60 dt/ha expected
('DEMO_', 4, 0, '2003-08-06', 9, 73, 99, 62, 'N', NULL);     -- harvest spring cereal, 62 dt/ha, by-products left
