ALTER PROCEDURE GetMiddleCostPrice
  @CostId int,
  @DeviseId int,
  @CoursTypeId int,
  @Res money OUTPUT
AS
  SET @Res = (SELECT SUM(W.QUANTITY * L.DEV_PRICE) / SUM(W.QUANTITY * IsNull(M.COST_PACK, 1))
                FROM DM_WAREHOUSE W
                JOIN DM_LOTS L ON L.DM_LOTS_ID = W.DM_LOTS_ID
                JOIN DM_MEDS M ON M.DM_MEDS_ID = L.DM_MEDS_ID
               WHERE M.DM_COSTS_ID = @CostId)
           / (SELECT TOP 1 COURS FROM FM_DEVISE_COURS WHERE (COURS_DATE<=GETDATE()) AND (FM_DEVISE_ID = @DeviseID) AND (FM_COURS_TYPE_ID = @CoursTypeID) ORDER BY COURS_DATE DESC)
