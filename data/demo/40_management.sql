-- Management of the demo plot DEMO_ / field 1 / part 0, 2001-2010, in date order: a sugar beet -
-- winter wheat - (mustard catch crop) - spring barley - winter wheat - potatoes - winter wheat -
-- field pea - winter wheat - sugar beet - winter wheat rotation, 11 stands.
-- Dates, amounts and yields are demo values. WERT2 holds what the workbench derives: the expected
-- N in the main product (N_GEHALT x yield) for sowing and harvest, kg C/ha (fresh mass x TS x C x 100)
-- for organic fertiliser, the % NH4 of a mineral fertiliser, the depth in dm for tillage, the
-- amount in g/ha for a pesticide and 0 for irrigation. The run takes irrigation and mineral N
-- from ORIGWERT. The 2002 wheat harvest has its WERT2 typed (REIN 'J'): the run then uses the
-- per-mille ratio 1000 x 85 / 187.
-- Target of the rotation on a loess site: an N surplus (mineral and organic fertiliser, deposition,
-- fixation less the N taken off the field) below 60 kg N/ha a year and mineral N in 0-2 m below
-- 200 kg N/ha. With 160 kg N/ha for each wheat, 100 for the potatoes and 250 dt/ha of manure in 2004
-- the surplus was 90 kg N/ha a year and mineral N rose from 55 to 400 kg N/ha; the wheats get 100,
-- barley 40, potatoes 80, the second beet 60 kg N/ha and the 2004 manure is 100 dt/ha.
INSERT INTO gvo_madat (FNAME, SNR, UTLG, DATUM, MACODE, WERT1, WERT2, ORIGWERT, REIN, SPEC) VALUES
('DEMO_', 1, 0, '2001-03-01', 3, 10, 3000, 300, 'N', NULL),  -- cattle manure, 300 dt/ha fresh; WERT2 = kg C/ha
('DEMO_', 1, 0, '2001-03-05', 5, 1, 3, 30, 'N', NULL),       -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 1, 0, '2001-03-25', 4, 1, 50, 60, 'N', NULL),      -- calcium ammonium nitrate, 60 kg N/ha after the manure (mineral N 0-2 m below 200 kg N/ha); WERT2 = % NH4
('DEMO_', 1, 0, '2001-04-08', 5, 2, 1, 10, 'N', NULL),       -- cultivator, 10 cm; WERT2 = dm
('DEMO_', 1, 0, '2001-04-10', 1, 8, 228, 600, 'N', NULL),    -- sowing sugar beet, 600 dt/ha expected; WERT2 = expected N in the main product
('DEMO_', 1, 0, '2001-05-20', 8, 1, 500, 500, 'N', NULL),    -- herbicide X, 500 g/ha; WERT2 = ORIGWERT for pesticides
('DEMO_', 1, 0, '2001-10-10', 9, 8, 247, 650, 'N', NULL),    -- harvest sugar beet, 650 dt/ha, by-products left
('DEMO_', 1, 0, '2001-10-12', 5, 1, 3, 30, 'N', NULL),       -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 1, 0, '2001-10-15', 1, 12, 160, 80, 'N', NULL),    -- sowing winter wheat, 80 dt/ha expected; WERT2 = expected N in the main product
('DEMO_', 1, 0, '2002-03-15', 4, 1, 50, 40, 'N', NULL),      -- calcium ammonium nitrate, 40 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2002-04-20', 4, 1, 50, 40, 'N', NULL),      -- calcium ammonium nitrate, 40 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2002-05-25', 4, 3, 100, 20, 'N', NULL),     -- ammonium sulphate + inhibitor, 20 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2002-08-05', 2, 12, 187, 85, 'J', NULL),    -- harvest winter wheat, 85 dt/ha, by-products removed; N offtake typed (REIN 'J'): per-mille ratio 455
('DEMO_', 1, 0, '2002-08-08', 5, 2, 1, 10, 'N', NULL),       -- cultivator, 10 cm; WERT2 = dm
('DEMO_', 1, 0, '2002-08-10', 1, 20, 30, 100, 'N', NULL),    -- sowing white mustard, 100 dt/ha expected; WERT2 = expected N in the main product
('DEMO_', 1, 0, '2002-11-15', 0, 1, 3, 30, 'N', NULL),       -- end the catch crop with the mouldboard plough, 30 cm
('DEMO_', 1, 0, '2003-03-15', 4, 1, 50, 40, 'N', NULL),      -- calcium ammonium nitrate, 40 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2003-03-20', 5, 2, 1, 10, 'N', NULL),       -- cultivator, 10 cm; WERT2 = dm
('DEMO_', 1, 0, '2003-03-22', 1, 4, 96, 60, 'N', NULL),      -- sowing spring barley, 60 dt/ha expected; WERT2 = expected N in the main product
('DEMO_', 1, 0, '2003-07-25', 9, 4, 99, 62, 'N', NULL),      -- harvest spring barley, 62 dt/ha, by-products left
('DEMO_', 1, 0, '2003-10-01', 5, 1, 3, 30, 'N', NULL),       -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 1, 0, '2003-10-10', 1, 12, 160, 80, 'N', NULL),    -- sowing winter wheat, 80 dt/ha expected; WERT2 = expected N in the main product
('DEMO_', 1, 0, '2004-03-15', 4, 1, 50, 40, 'N', NULL),      -- calcium ammonium nitrate, 40 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2004-04-20', 4, 1, 50, 40, 'N', NULL),      -- calcium ammonium nitrate, 40 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2004-05-25', 4, 1, 50, 20, 'N', NULL),      -- calcium ammonium nitrate, 20 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2004-08-02', 2, 12, 164, 82, 'N', NULL),    -- harvest winter wheat, 82 dt/ha, by-products removed
('DEMO_', 1, 0, '2004-10-15', 3, 10, 1000, 100, 'N', NULL),  -- cattle manure, 100 dt/ha fresh; WERT2 = kg C/ha
('DEMO_', 1, 0, '2004-10-20', 5, 1, 3, 30, 'N', NULL),       -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 1, 0, '2005-04-05', 4, 1, 50, 80, 'N', NULL),      -- calcium ammonium nitrate, 80 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2005-04-15', 5, 2, 2, 15, 'N', NULL),       -- cultivator, 15 cm; WERT2 = dm
('DEMO_', 1, 0, '2005-04-20', 1, 1, 140, 400, 'N', NULL),    -- sowing potatoes, 400 dt/ha expected; WERT2 = expected N in the main product
('DEMO_', 1, 0, '2005-07-15', 7, 1, 0, 30, 'N', NULL),       -- irrigation, 30 mm
('DEMO_', 1, 0, '2005-09-10', 2, 1, 147, 420, 'N', NULL),    -- harvest potatoes, 420 dt/ha, by-products removed
('DEMO_', 1, 0, '2005-10-05', 5, 1, 3, 30, 'N', NULL),       -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 1, 0, '2005-10-10', 1, 12, 160, 80, 'N', NULL),    -- sowing winter wheat, 80 dt/ha expected; WERT2 = expected N in the main product
('DEMO_', 1, 0, '2006-03-15', 4, 1, 50, 40, 'N', NULL),      -- calcium ammonium nitrate, 40 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2006-04-20', 4, 1, 50, 40, 'N', NULL),      -- calcium ammonium nitrate, 40 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2006-05-25', 4, 1, 50, 20, 'N', NULL),      -- calcium ammonium nitrate, 20 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2006-08-03', 9, 12, 168, 84, 'N', NULL),    -- harvest winter wheat, 84 dt/ha, by-products left
('DEMO_', 1, 0, '2006-10-20', 5, 1, 3, 30, 'N', NULL),       -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 1, 0, '2007-03-20', 5, 2, 1, 10, 'N', NULL),       -- cultivator, 10 cm; WERT2 = dm
('DEMO_', 1, 0, '2007-03-25', 1, 30, 140, 40, 'N', NULL),    -- sowing field pea, 40 dt/ha expected; WERT2 = expected N in the main product
('DEMO_', 1, 0, '2007-07-20', 9, 30, 147, 42, 'N', NULL),    -- harvest field pea, 42 dt/ha, by-products left
('DEMO_', 1, 0, '2007-10-01', 5, 1, 3, 30, 'N', NULL),       -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 1, 0, '2007-10-10', 1, 12, 160, 80, 'N', NULL),    -- sowing winter wheat, 80 dt/ha expected; WERT2 = expected N in the main product
('DEMO_', 1, 0, '2008-03-15', 4, 1, 50, 40, 'N', NULL),      -- calcium ammonium nitrate, 40 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2008-04-20', 4, 1, 50, 40, 'N', NULL),      -- calcium ammonium nitrate, 40 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2008-05-25', 4, 1, 50, 20, 'N', NULL),      -- calcium ammonium nitrate, 20 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2008-08-05', 2, 12, 160, 80, 'N', NULL),    -- harvest winter wheat, 80 dt/ha, by-products removed
('DEMO_', 1, 0, '2008-10-15', 3, 11, 1280, 400, 'N', NULL),  -- cattle slurry#1, 400 dt/ha fresh; WERT2 = kg C/ha
('DEMO_', 1, 0, '2008-10-20', 5, 1, 3, 30, 'N', NULL),       -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 1, 0, '2009-03-25', 4, 1, 50, 60, 'N', NULL),      -- calcium ammonium nitrate, 60 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2009-04-08', 5, 2, 1, 10, 'N', NULL),       -- cultivator, 10 cm; WERT2 = dm
('DEMO_', 1, 0, '2009-04-10', 1, 8, 228, 600, 'N', NULL),    -- sowing sugar beet, 600 dt/ha expected; WERT2 = expected N in the main product
('DEMO_', 1, 0, '2009-10-12', 9, 8, 243, 640, 'N', NULL),    -- harvest sugar beet, 640 dt/ha, by-products left
('DEMO_', 1, 0, '2009-10-15', 5, 1, 3, 30, 'N', NULL),       -- mouldboard plough, 30 cm; WERT2 = dm
('DEMO_', 1, 0, '2009-10-20', 1, 12, 160, 80, 'N', NULL),    -- sowing winter wheat, 80 dt/ha expected; WERT2 = expected N in the main product
('DEMO_', 1, 0, '2010-03-15', 4, 1, 50, 40, 'N', NULL),      -- calcium ammonium nitrate, 40 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2010-04-20', 4, 1, 50, 40, 'N', NULL),      -- calcium ammonium nitrate, 40 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2010-05-25', 4, 2, 100, 20, 'N', NULL),     -- urea, 20 kg N/ha; WERT2 = % NH4
('DEMO_', 1, 0, '2010-08-04', 2, 12, 166, 83, 'N', NULL);    -- harvest winter wheat, 83 dt/ha, by-products removed
