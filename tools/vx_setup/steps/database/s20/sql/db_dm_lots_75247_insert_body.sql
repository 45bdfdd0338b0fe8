/* a new lot is recalled or not, and carries its series without special characters */
update DM_LOTS set IS_RECALLED = isnull(inserted.IS_RECALLED, 0), SERIES_CLEAN = dbo.dmGetSeriesClean(inserted.SERIES)
  from inserted inner join DM_LOTS on DM_LOTS.DM_LOTS_ID = inserted.DM_LOTS_ID
