CREATE PROCEDURE SetDemandOrderStatus (@DemandID int)
AS
BEGIN
  /* Только для требований со склада */
  IF NOT EXISTS (SELECT * FROM DM_DEMANDS WHERE DM_DEMANDS_ID = @DemandID AND SOURCE_WH_ID IS NOT NULL)
    RETURN
  IF NOT EXISTS (SELECT * FROM DM_DEM_GOODS G
                  WHERE G.DM_DEMANDS_ID = @DemandID
                    AND IsNull(G.QUANTITY, 0) > (SELECT IsNull(SUM(IsNull(T.QUANTITY, 0)), 0)
                                                   FROM DM_DEM_GOODS_TREE T
                                                   INNER JOIN DM_DEM_GOODS OG ON OG.DM_DEM_GOODS_ID = T.DM_DEM_GOODS_ID
                                                   INNER JOIN DM_DEMANDS O ON O.DM_DEMANDS_ID = OG.DM_DEMANDS_ID
                                                  WHERE T.DM_DEM_GOODS_DET_ID = G.DM_DEM_GOODS_ID
                                                    AND IsNull(O.ACCEPTED, 0) = 1))
    UPDATE DM_DEMANDS SET DEMAND_ORDER_STATE = 'S' WHERE DM_DEMANDS_ID = @DemandID
  ELSE IF EXISTS (SELECT * FROM DM_DEM_GOODS G
                  INNER JOIN DM_DEM_GOODS_TREE T ON T.DM_DEM_GOODS_DET_ID = G.DM_DEM_GOODS_ID
                  INNER JOIN DM_DEM_GOODS OG ON OG.DM_DEM_GOODS_ID = T.DM_DEM_GOODS_ID
                  INNER JOIN DM_DEMANDS O ON O.DM_DEMANDS_ID = OG.DM_DEMANDS_ID
                  WHERE G.DM_DEMANDS_ID = @DemandID
                    AND IsNull(O.ACCEPTED, 0) = 1)
    UPDATE DM_DEMANDS SET DEMAND_ORDER_STATE = 'P' WHERE DM_DEMANDS_ID = @DemandID
  ELSE
    UPDATE DM_DEMANDS SET DEMAND_ORDER_STATE = 'N' WHERE DM_DEMANDS_ID = @DemandID
END
