ALTER PROCEDURE GetMiddleCostPrice
  @CostId int,
  @DeviseId int,
  @CoursTypeId int,
  @res money OUTPUT
AS
  SET @res = (SELECT SUM(L.DEV_PRICE)/COUNT(L.DEV_PRICE)
                FROM DM_LOTS L
               WHERE L.DM_MEDS_ID IN (SELECT DM_MEDS_ID FROM DM_MEDS WHERE DM_COSTS_ID = @CostId)
                 AND (SELECT TOP 1 DM_WAREHOUSE_ID FROM DM_WAREHOUSE
                       WHERE DM_WAREHOUSE.DM_LOTS_ID = L.DM_LOTS_ID) IS NOT NULL)
           / (select top 1 COURS from FM_DEVISE_COURS where (COURS_DATE<=GetDate()) and (FM_DEVISE_ID = @DeviseID) and (FM_COURS_TYPE_ID = @CoursTypeID) order by COURS_DATE desc)
