-- Plot 5 of the demo data set (DEMO_ / field 5 / part 0, plot key ___50): sugar beet on the
-- beet model "KELM_ZR" and winter wheat on the wheat model "KELM_WW", twice, 2001-2004, on the
-- loess profile LOESS1 with the station DEM. Plot 1 and its crops stay as they are.
--
-- The beet reads its variety from sysdat/ZRPARM.dbf (written by gen_sysdat.py; record 1 for a
-- MODELL of exactly "KELM_ZR") and the C:N ratio of "Rübenblatt". Its harvest is a measure of
-- the schedule. The wheat reads its row of GVOWWPRM and harvests itself when its stage code
-- reaches ERNTEDC, so its schedule has no harvest (one would meet no crop).
-- Values marked "demo value(s)" are plausible placeholders, not calibrated parameters.

-- Crops on the two models. The columns of the shared crop set-up are those of the standard
-- crops 8 and 12. demo values (all agronomic columns)
INSERT INTO GVOPFLAN (ITEM_IX, NAME, ART, MODELL, STEIL, VEGDAU, NBOK, LNUB, LMNR, WTMAX, WWG,
                      DBHMAX, BHMAX, MATANF, TEMPANF, BGMAX, DBGMAX, CEWR, FEWR, N_GEHALT,
                      CZEP, ZETB, EWR_IX, GRD_IX, KOP_IX, SBA_ID, HI, DM_nat, source) VALUES
(741, 'sugar beet (beet model)',   1, 'KELM_ZR', 3, 180, 1.0, 0.0, 0.25, 12, 10, 80, 50, 30, 20, 1.00, 70, 10, 0.10, 0.38, 0.02, 2.0, 4, 4,   5, NULL, 0.5, 0.23, 'demo values'),
(742, 'winter wheat (wheat model)', 2, 'KELM_WW', 4, 300, 1.0, 0.0, 0.25, 12,  8, 70, 90, 25, 10, 0.95, 60, 20, 0.35, 2.0,  0.02, 2.0, 1, 1,   3, NULL, 0.9, 0.86, 'demo values');

-- The wheat's parameters. Pools in 10 kg C/ha: SAAT 8 is about 180 kg seed/ha; leaf pools
-- of 120-150 give full cover and height; roots of 60 reach MAXWTIEFE. ERNTEDC 87: the stand
-- is ripe at the decimal stage code 87.
-- demo values (all columns but ITEM_IX)
INSERT INTO GVOWWPRM (ITEM_IX, SAAT, WBM_MWTIEF, MAXWTIEFE, GBM_MBSTHO, GBM_MBDGRD, STOPPEL,
                      TEMPSUMM, LAIBDGRD, C_N_STROH, N_TM_STROH, ERNTEDC) VALUES
(742, 8, 60, 12, 150, 120, 0.2, 150, 6, 60, 2.0, 87);

INSERT INTO gvo_fxdat (fname, SNR, UTLG, SBEZ, STANDORT, WETTER, IMMISSION, LTEM, NIED, CREP, NLEVEL,
                       NFK0, GEOBREITE, STARTDAT, STOPDAT, WMZ, STATUSANF, STATUSEND, SIMSTAND) VALUES
('DEMO_', 5, 0, 'beet and wheat models', 'LOESS1', 'DEM',
 20,     -- IMMISSION, kg N/ha/yr; demo value
 9.0,    -- LTEM, degC
 615,    -- NIED, mm/yr
 9,      -- CREP, dt/ha C reproduction; demo value
 2,      -- NLEVEL; demo value
 80,     -- NFK0, % of usable field capacity at the start; demo value
 51.5,   -- GEOBREITE, deg N
 '2001-01-01', '2004-12-31',
 35,     -- WMZ, days of biologically active time per year; demo value
 -1, -1, NULL);

-- Management in date order; WERT2 as in plot 1 (expected N in the main product for a sowing,
-- % NH4 of a mineral fertiliser, depth in dm for tillage). demo values (dates and amounts)
-- Targets on the loess site: sugar beet 12-20 t DM/ha beet body with 180-280 kg N/ha uptake,
-- winter wheat 6-10 t DM/ha grain with 150-250 kg N/ha uptake. The wheat follows the beet,
-- whose leaves stay on the field and give it much of its N: with the 160 kg N/ha of a wheat
-- after cereals it grew 12-14 t grain and took up 260-290 kg N/ha, so it gets 30-50 kg N/ha.
-- The plot stays bare after 2004.
INSERT INTO gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN, SPEC) VALUES
('DEMO_', 5, 0, '2001-03-05', 5, 1, 3, 30, 'N', NULL),        -- mouldboard plough, 30 cm
('DEMO_', 5, 0, '2001-03-25', 4, 1, 50, 120, 'N', NULL),      -- calcium ammonium nitrate, 120 kg N/ha: the beet's N uptake of 180-280 kg N/ha
('DEMO_', 5, 0, '2001-04-08', 5, 2, 1, 10, 'N', NULL),        -- cultivator, 10 cm
('DEMO_', 5, 0, '2001-04-10', 1, 741, 228, 600, 'N', NULL),   -- sowing sugar beet, 600 dt/ha expected
('DEMO_', 5, 0, '2001-10-10', 9, 741, 247, 650, 'N', NULL),   -- harvest sugar beet, by-products left
('DEMO_', 5, 0, '2001-10-12', 5, 1, 3, 30, 'N', NULL),        -- mouldboard plough, 30 cm
('DEMO_', 5, 0, '2001-10-15', 1, 742, 160, 80, 'N', NULL),    -- sowing winter wheat, 80 dt/ha expected
('DEMO_', 5, 0, '2002-03-15', 4, 1, 50, 30, 'N', NULL),       -- calcium ammonium nitrate, 30 kg N/ha: the first wheat's only dose (grain 6-10 t DM/ha)
('DEMO_', 5, 0, '2002-09-01', 5, 2, 1, 10, 'N', NULL),        -- cultivator, 10 cm, after the wheat's own harvest
('DEMO_', 5, 0, '2003-03-05', 5, 1, 3, 30, 'N', NULL),        -- mouldboard plough, 30 cm
('DEMO_', 5, 0, '2003-03-25', 4, 1, 50, 120, 'N', NULL),      -- calcium ammonium nitrate, 120 kg N/ha: the beet's N uptake of 180-280 kg N/ha
('DEMO_', 5, 0, '2003-04-08', 5, 2, 1, 10, 'N', NULL),        -- cultivator, 10 cm
('DEMO_', 5, 0, '2003-04-12', 1, 741, 228, 600, 'N', NULL),   -- sowing sugar beet, 600 dt/ha expected
('DEMO_', 5, 0, '2003-10-08', 9, 741, 247, 650, 'N', NULL),   -- harvest sugar beet, by-products left
('DEMO_', 5, 0, '2003-10-10', 5, 1, 3, 30, 'N', NULL),        -- mouldboard plough, 30 cm
('DEMO_', 5, 0, '2003-10-14', 1, 742, 160, 80, 'N', NULL),    -- sowing winter wheat, 80 dt/ha expected
('DEMO_', 5, 0, '2004-03-15', 4, 1, 50, 30, 'N', NULL),       -- calcium ammonium nitrate, 30 kg N/ha (see the wheat's N above)
('DEMO_', 5, 0, '2004-04-20', 4, 1, 50, 20, 'N', NULL),       -- calcium ammonium nitrate, 20 kg N/ha
('DEMO_', 5, 0, '2004-09-01', 5, 2, 1, 10, 'N', NULL);        -- cultivator, 10 cm, after the wheat's own harvest
