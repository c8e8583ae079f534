-- Soil profile LOESS1 (a loess soil, 3 horizons down to 20 dm) and the demo plot.
-- Values marked "demo value" are plausible placeholders, not measurements.

-- Horizon sequence: HORIZONT is the lowest layer (dm) of each horizon; no drainage.
INSERT INTO profile (PROFIL, HORIZ_NAME, HORIZONT, DR_EFFCT, DR_DEPTH) VALUES
('LOESS1', 'Ap_L',  3, 0, 0),
('LOESS1', 'Bt_L',  7, 0, 0),
('LOESS1', 'C_L',  20, 0, 0);

-- Horizons: TON/SCHLUFF/FAT/CT in %; FAT (clay and fine silt, below 6.3 um) = TON + about 10 %
-- fine silt, as in a loess whose silt is mostly coarse; TRD/TSD in g/cm3;
-- FKAP/PWP in vol %; KF in mm/d; NIN0/K_NIN in kg N/ha/dm. CIP 0.05 and CIM 'PS' below the
-- plough layer are the built-in defaults.
-- demo values (all soil properties). With the program's default settings the field capacity
-- comes from the texture (FKAP and PWP stand for the table-value mode): FAT and bulk density
-- are chosen so that it lies 4-10 vol % below the pore volume, as in a loess (Ap FC about 37,
-- PV 44 vol %), and the plot drains 50-150 mm a year below 2 m.
INSERT INTO GRVHRZN (NAME, TON, SCHLUFF, FAT, CT, TRD, TSD, FKAP, PWP, KF, NIN0, K_NIN, KRUME, CIP, CIM,
                     HKAP, K_TRD, RELROOTRES, STONE_CONT, ARD, HYDROMORPH) VALUES
('Ap_L', 15, 72, 28.0, 1.2, 1.45, 2.60, 35, 12, 300, 5, 2.0, 1, 0.05, 'RU', 0.16, 0, 0, 0, -99, 0),
('Bt_L', 22, 65, 33.0, 0.4, 1.45, 2.65, 39, 17, 150, 3, 1.0, 0, 0.05, 'PS', 0.16, 0, 0, 0, -99, 0),
('C_L',  12, 72, 20.0, 0.2, 1.55, 2.65, 31, 10, 250, 2, 0.5, 0, 0.05, 'PS', 0.16, 0, 0, 0, -99, 0);

-- Automatic fertilisation: usable field capacity at sampling, 0-30/30-60/60-90 cm (%). demo values
INSERT INTO sbasoil (profil, MDAE00_30, MDAE30_60, MDAE60_90) VALUES
('LOESS1', 100, 100, 100);

-- The demo plot: data set DEMO_, field 1, part 0 (plot key ___10), on LOESS1 with station DEM.
-- LTEM and NIED are the 10-year means of the demo weather; no state saved yet (STATUSANF/END -1).
INSERT INTO gvo_fxdat (fname, SNR, UTLG, SBEZ, STANDORT, WETTER, IMMISSION, LTEM, NIED, CREP, NLEVEL,
                       NFK0, GEOBREITE, STARTDAT, STOPDAT, WMZ, STATUSANF, STATUSEND, SIMSTAND) VALUES
('DEMO_', 1, 0, 'demo plot', 'LOESS1', 'DEM',
 20,     -- IMMISSION, kg N/ha/yr; demo value
 9.0,    -- LTEM, degC
 615,    -- NIED, mm/yr
 9,      -- CREP, dt/ha C reproduction; demo value
 2,      -- NLEVEL; demo value
 80,     -- NFK0, % of usable field capacity at the start; demo value
 51.5,   -- GEOBREITE, deg N
 '2001-01-01', '2010-12-31',
 35,     -- WMZ, days of biologically active time per year; demo value
 -1, -1, NULL);
